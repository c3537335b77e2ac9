/*
 * Tests the PDF assembly functions by building small PDFs in memory with qpdf, passing them
 * through Finish, Embed, AppendPages, PageCount, PrintablePages and MergePdfs, and reading the
 * results back with qpdf. MakePdf gives pages whose content names their number, so a copied page
 * can be recognised later. MergePdfs reads its parts from disk, so merge tests write them into a
 * ScratchFolder first. Outline and LinkTargets reduce a result's bookmarks and links to short
 * strings that are compared with expected vectors. Two tests also limit the process: one lowers
 * its open-file limit, and one measures the heap while a merge writes.
 */
#include "adapters/pdf/PdfAssembly.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

namespace qm::pdf {
namespace {

// What a writer set to write to memory writes.
std::string Written(QPDFWriter& writer) {
  // The writer must have been set to memory output before this call, or getBuffer has nothing to
  // return.
  writer.write();
  // The caller owns the Buffer that getBuffer hands over, so the unique_ptr frees it once its
  // bytes have been copied into the returned string.
  const std::unique_ptr<Buffer> buffer(writer.getBuffer());
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

std::string Bytes(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  return Written(writer);
}

// A PDF of `pages` empty letter pages, the n-th with the text "page n" in its content.
std::string MakePdf(int pages) {
  // emptyPDF gives a catalog with an empty page tree, and addPage fills it one page at a time.
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // The content is only a PDF comment: it draws nothing, but it lets a test tell pages apart by
    // their bytes.
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&pdf, "% page " + std::to_string(i + 1) + "\n"));
    // The false argument appends at the end, so page i of the output is the i-th page made here.
    helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return Bytes(pdf);
}

// A PDF read from bytes that it keeps: qpdf reads a memory file in place.
class Read {
 public:
  // bytes_ is declared before pdf_, so it is filled before processMemoryFile reads it and is
  // destroyed after pdf_. qpdf keeps pointing into that buffer instead of copying it.
  explicit Read(std::string bytes) : bytes_(std::move(bytes)) {
    pdf_.processMemoryFile("test", bytes_.data(), bytes_.size());
  }
  QPDF* operator->() { return &pdf_; }
  QPDF& operator*() { return pdf_; }

 private:
  std::string bytes_;
  QPDF pdf_;
};

std::string Text(QPDFObjectHandle dictionary, const char* key) {
  QPDFObjectHandle value = dictionary.getKey(key);
  // A missing key or a value that is not a string gives an empty text, so a test comparing with ""
  // also passes when the key is absent.
  return value.isString() ? value.getUTF8Value() : std::string();
}

class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "/tmp/qm-pdf-test-XXXXXX";
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder.
    path_ = mkdtemp(name);
  }
  // remove_all deletes everything the test wrote there, including the parts of a merge.
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

TEST(PdfAssembly, FinishSetsInformationAndXmpAndReplacesWhatWasThere) {
  DocumentInfo info{"Quarterly figures & <plans>", "Ann Example <ann@example.com>", "e-mail",
                    "Quillmere 1.2", 1634117400};
  // Finishing a PDF that already has other metadata shows that a second Finish replaces both the
  // information dictionary and the XMP packet, leaving no trace of "old".
  const std::string first = Finish(MakePdf(2), DocumentInfo{"old", "old", "old", "old", 0});
  auto pdf = Read(Finish(first, info));
  QPDFObjectHandle dictionary = pdf->getTrailer().getKey("/Info");
  EXPECT_EQ(Text(dictionary, "/Title"), info.title);
  EXPECT_EQ(Text(dictionary, "/Author"), info.author);
  EXPECT_EQ(Text(dictionary, "/Subject"), "e-mail");
  EXPECT_EQ(Text(dictionary, "/Creator"), "Quillmere 1.2");
  EXPECT_EQ(Text(dictionary, "/CreationDate"), "D:20211013093000Z");
  EXPECT_FALSE(dictionary.hasKey("/Producer"));

  QPDFObjectHandle metadata = pdf->getRoot().getKey("/Metadata");
  ASSERT_TRUE(metadata.isStream());
  const std::shared_ptr<Buffer> data = metadata.getStreamData();
  const std::string xmp(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  // The XMP packet is XML, so the title's &, < and > must appear escaped there, while the
  // information dictionary keeps them as they are.
  EXPECT_NE(xmp.find("Quarterly figures &amp; &lt;plans&gt;"), std::string::npos);
  EXPECT_NE(xmp.find("Ann Example &lt;ann@example.com&gt;"), std::string::npos);
  EXPECT_NE(xmp.find("<xmp:CreateDate>2021-10-13T09:30:00Z</xmp:CreateDate>"), std::string::npos);
  EXPECT_EQ(xmp.find("old"), std::string::npos);
  // Finish changes metadata only; the two pages made by MakePdf(2) are still there.
  EXPECT_EQ(QPDFPageDocumentHelper(*pdf).getAllPages().size(), 2u);
}

TEST(PdfAssembly, EmbeddedFilesComeBackByteForByteAndNamesUsedTwiceStayApart) {
  std::string binary;
  for (int i = 0; i < 4096; ++i)
    binary += static_cast<char>(i * 7);
  const std::vector<EmbeddedFile> files = {
      {"report.pdf", "application/pdf", MakePdf(1), 1600000000},
      {"data.bin", "application/octet-stream", binary, std::nullopt},
      {"data.bin", "text/plain", "second file of the same name", std::nullopt},
      {"Grüße.txt", "text/plain", "", std::nullopt},
  };
  auto pdf = Read(Finish(MakePdf(1), DocumentInfo{}, files));
  QPDFEmbeddedFileDocumentHelper attachments(*pdf);
  const auto embedded = attachments.getEmbeddedFiles();
  // Four entries come back although two share the name data.bin, so a repeated name does not
  // overwrite the earlier file.
  ASSERT_EQ(embedded.size(), files.size());
  std::size_t i = 0;
  for (const auto& [key, spec] : embedded) {  // keys sort in the message's order
    SCOPED_TRACE(key);
    EXPECT_EQ(spec->getFilename(), files[i].name);
    QPDFEFStreamObjectHelper stream = spec->getEmbeddedFileStream();
    const std::shared_ptr<Buffer> data = stream.getObjectHandle().getStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
              files[i].data);
    EXPECT_EQ(stream.getSubtype(), files[i].mime_type);
    // The size recorded in the file stream must equal the data length, including 0 for the empty
    // file whose name is not ASCII.
    EXPECT_EQ(stream.getSize(), files[i].data.size());
    ++i;
  }
  // Only the first file was given a modification time. It comes back as a PDF date in the form
  // PdfDate writes.
  EXPECT_EQ(
      QPDFEFStreamObjectHelper(embedded.begin()->second->getEmbeddedFileStream()).getModDate(),
      "D:20200913122640Z");

  // Embedding alone keeps what the PDF says of itself.
  auto kept = Read(Embed(Finish(MakePdf(1), DocumentInfo{"Kept", "", "", "", {}}), files));
  EXPECT_EQ(Text(kept->getTrailer().getKey("/Info"), "/Title"), "Kept");
  EXPECT_EQ(QPDFEmbeddedFileDocumentHelper(*kept).getEmbeddedFiles().size(), files.size());
}

// The outline of a merged PDF as "title@page" lines, children indented.
void Collect(QPDF& pdf, QPDFObjectHandle item, const std::map<QPDFObjGen, int>& numbers,
             const std::string& indent, std::vector<std::string>& lines) {
  // Siblings are linked through /Next, and the walk stops at a null, which is not a dictionary.
  // Each item's children are then walked recursively from its /First, one indent deeper.
  for (; item.isDictionary(); item = item.getKey("/Next")) {
    // Each bookmark is expected to name an explicit destination array whose first item is the page
    // object.
    const QPDFObjectHandle page = item.getKey("/Dest").getArrayItem(0);
    // numbers.at throws if a bookmark points to a page object that is not among the document's
    // pages.
    lines.push_back(indent + Text(item, "/Title") + "@" +
                    std::to_string(numbers.at(page.getObjGen())));
    Collect(pdf, item.getKey("/First"), numbers, indent + "  ", lines);
  }
}

std::vector<std::string> Outline(QPDF& pdf) {
  std::map<QPDFObjGen, int> numbers;
  const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  for (std::size_t i = 0; i < pages.size(); ++i)
    numbers[pages[i].getObjGen()] = static_cast<int>(i);
  std::vector<std::string> lines;
  Collect(pdf, pdf.getRoot().getKey("/Outlines").getKey("/First"), numbers, "", lines);
  return lines;
}

std::string Merge(const std::vector<MergePart>& parts) {
  std::string out;
  // Every merge in these tests carries the same information, so the title "All mail" checked below
  // comes from here and not from a part.
  MergePdfs(parts, DocumentInfo{"All mail", "", "", "Quillmere", std::nullopt},
            [&out](std::string_view chunk) { out.append(chunk); });
  return out;
}

TEST(PdfAssembly, MergeKeepsTheOrderAndBookmarksEachPartAndItsAttachments) {
  ScratchFolder scratch;
  // The parts have 1+3+2+1+1 pages, so they start at merged pages 0, 1, 4, 6 and 7. Part b's
  // "contract.pdf" at page 1 therefore lands on 1+1=2, and "inner" at page 0 of b lands on 1. Part
  // c has no title, so it falls back to "(no subject)". Its page 9 is past its two pages and lands
  // on 5, c's last page. Part d takes the title from its own metadata, while part e, which has no
  // title of its own, keeps "e.msg".
  const std::vector<MergePart> parts = {
      {scratch.Write("a.pdf", MakePdf(1)), "Lunch on Friday", {}},
      {scratch.Write("b.pdf", MakePdf(3)),
       "Contract „draft“ 日本",
       {{"contract.pdf", 1, {}}, {"photo.png", 2, {{"inner", 0, {}}}}}},
      {scratch.Write("c.pdf", MakePdf(2)), "", {{"beyond the end", 9, {}}}},
      {scratch.Write("d.pdf", Finish(MakePdf(1), DocumentInfo{"Its own subject", "", "", "", {}})),
       "d",
       {},
       true},
      {scratch.Write("e.pdf", Embed(MakePdf(1), {{"x.txt", "text/plain", "x", {}},
                                                 {"x.txt", "text/plain", "y", {}}})),
       "e.msg",
       {},
       true},
  };
  auto pdf = Read(Merge(parts));
  EXPECT_EQ(pdf->getAllPages().size(), 8u);
  EXPECT_EQ(Outline(*pdf), (std::vector<std::string>{
                               "Lunch on Friday@0", "Contract „draft“ 日本@1", "  contract.pdf@2",
                               "  photo.png@3", "    inner@1", "(no subject)@4",
                               "  beyond the end@5", "Its own subject@6", "e.msg@7"}));
  EXPECT_EQ(Text(pdf->getTrailer().getKey("/Info"), "/Title"), "All mail");
  // The files a part carries come along, still apart.
  std::vector<std::string> carried;
  for (const auto& [key, spec] : QPDFEmbeddedFileDocumentHelper(*pdf).getEmbeddedFiles()) {
    const auto data = spec->getEmbeddedFileStream().getStreamData();
    carried.push_back(
        spec->getFilename() + "=" +
        std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  }
  // Part e's two attachments share the name x.txt, yet both reach the merged PDF in their order.
  EXPECT_EQ(carried, (std::vector<std::string>{"x.txt=x", "x.txt=y"}));
}

TEST(PdfAssembly, AMergeOfManyPartsKeepsOneFileOpenAtATime) {
  ScratchFolder inputs;
  const std::string one_page = MakePdf(1);
  std::vector<MergePart> parts;
  for (std::size_t i = 0; i < 300; ++i)
    parts.push_back({inputs.Write(std::to_string(i) + ".pdf", one_page), std::to_string(i), {}});
  // More parts than files a process may have open at once.
  rlimit old_limit{};
  getrlimit(RLIMIT_NOFILE, &old_limit);
  rlimit limit = old_limit;
  // With at most 64 descriptors open, the merge can succeed only if it does not hold all 300 files
  // open at once.
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_NOFILE, &limit);
  std::string merged;
  EXPECT_NO_THROW(merged = Merge(parts));
  // EXPECT_NO_THROW does not end the test, so the old limit is restored even when the merge fails.
  setrlimit(RLIMIT_NOFILE, &old_limit);
  auto pdf = Read(merged);
  ASSERT_EQ(pdf->getAllPages().size(), parts.size());
  const std::vector<std::string> outline = Outline(*pdf);
  ASSERT_EQ(outline.size(), parts.size());
  // Every part has one page and is titled with its index, so the bookmark of part 203 reads "203"
  // and opens merged page 203.
  EXPECT_EQ(outline[203], "203@203");
}

// A one-page PDF whose content is `size` bytes that do not compress.
std::string PdfWithLargeContent(std::size_t size, unsigned seed) {
  // A different seed per part keeps the parts from having the same content.
  std::mt19937 random(seed);
  std::string content(size, '\0');
  for (char& c : content)
    c = static_cast<char>(random());
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox",
                  QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  return Bytes(pdf);
}

// uordblks counts the bytes that glibc's malloc has handed out and not yet freed.
std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer, malloc is replaced and mallinfo2 does not report its allocations, so this
// test is skipped there.
constexpr bool kHeapReported = false;
#else
constexpr bool kHeapReported = true;
#endif

TEST(PdfAssembly, AMergeReadsThePagesContentFromThePartsWhileWritingInsteadOfHoldingIt) {
  if (!kHeapReported) GTEST_SKIP() << "the sanitizer's allocator does not report the heap in use";
  ScratchFolder inputs;
  constexpr std::size_t kParts = 48;
  // 48 parts of 256 KiB each give 12 MiB of page content. That content is random, so compression
  // cannot shrink it and the output must be larger than it.
  constexpr std::size_t kContent = 256 * 1024;
  std::vector<MergePart> parts;
  for (std::size_t i = 0; i < kParts; ++i) {
    parts.push_back({inputs.Write(std::to_string(i) + ".pdf",
                                  PdfWithLargeContent(kContent, static_cast<unsigned>(i))),
                     std::to_string(i),
                     {}});
  }
  const std::size_t before = HeapInUse();
  std::size_t most = before;
  std::size_t written = 0;
  MergePdfs(parts, DocumentInfo{"All mail", "", "", "Quillmere", std::nullopt},
            [&](std::string_view chunk) {
              // The heap is sampled on every chunk written, so most holds the highest value seen
              // during the merge.
              most = std::max(most, HeapInUse());
              written += chunk.size();
            });
  EXPECT_GT(written, kParts * kContent);
  // The merged document holds the parts' objects, not their pages' content: that is read
  // from each part's file as it is written, one stream at a time.
  EXPECT_LT(most - before, kParts * kContent / 8) << most - before;
}

TEST(PdfAssembly, WhatIsNoPdfIsAnErrorNotACrash) {
  ScratchFolder scratch;
  // Finish, PageCount and MergePdfs must all throw PdfError, whether the input is not a PDF, a
  // broken PDF file, or a path where nothing exists.
  EXPECT_THROW(Finish("not a pdf at all", DocumentInfo{}), PdfError);
  EXPECT_THROW(PageCount("%PDF-1.4\n garbage"), PdfError);
  EXPECT_THROW(Merge({{scratch.Write("x.pdf", "junk"), "x", {}}}), PdfError);
  EXPECT_THROW(Merge({{scratch.path() + "/missing.pdf", "x", {}}}), PdfError);
  EXPECT_EQ(PageCount(MakePdf(4)), 4);
}

TEST(PdfAssembly, PdfDates) {
  EXPECT_EQ(PdfDate(0), "D:19700101000000Z");
  EXPECT_EQ(PdfDate(951782400), "D:20000229000000Z");
  // Negative seconds count back from the epoch: -1 is the last second before it.
  EXPECT_EQ(PdfDate(-1), "D:19691231235959Z");
}

}  // namespace
}  // namespace qm::pdf

namespace qm::pdf {
namespace {

std::string Encrypted(const std::string& bytes, const char* user_password) {
  QPDF pdf;
  pdf.processMemoryFile("plain", bytes.data(), bytes.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // These arguments select AES-256 encryption with every permission granted and full printing
  // allowed, so refusing such a file can only be because it is encrypted.
  writer.setR6EncryptionParameters(user_password, "owner", true, true, true, true, true, true,
                                   qpdf_r3p_full, true);
  return Written(writer);
}

TEST(PdfAssembly, AttachedPdfsPrintOnlyWhenSoundAndOpen) {
  EXPECT_EQ(PrintablePages(MakePdf(3)), 3);
  struct Case {
    std::string bytes;
    std::string reason;
  };
  std::string cut = MakePdf(2);
  // Keeping two thirds of the bytes cuts off the end of the file, so what the end of the file
  // holds is missing.
  cut.resize(cut.size() * 2 / 3);
  const Case cases[] = {
      {Encrypted(MakePdf(1), "secret"), "it is encrypted"},
      // Opens without a password, but encrypted all the same: not ours to print.
      {Encrypted(MakePdf(1), ""), "it is encrypted"},
      {cut, "it is damaged ("},
      {"%PDF-1.4\nnothing else", "it is damaged ("},
      {MakePdf(0), "it has no pages"},
  };
  for (const Case& c : cases) {
    try {
      PrintablePages(c.bytes);
      ADD_FAILURE() << "printable: " << c.reason;
    } catch (const PdfError& error) {
      // rfind(reason, 0) equals 0 only when what() begins with the reason, so the details in
      // parentheses after "damaged (" may vary.
      EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << error.what();
    }
  }
}

TEST(PdfAssembly, AppendedPagesFollowTheBaseAndKeepItsFiles) {
  const std::string base = Embed(MakePdf(2), {EmbeddedFile{"a.txt", "text/plain", "abc", {}}});
  const std::string joined = AppendPages(base, {MakePdf(3), MakePdf(1)});
  // The base's 2 pages followed by the attachments' 3 and 1 pages give 6 pages.
  EXPECT_EQ(PageCount(joined), 6);
  QPDF pdf;
  pdf.processMemoryFile("joined", joined.data(), joined.size());
  EXPECT_EQ(QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles().size(), 1u);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  // The first appended page is the first page of the first attachment.
  const std::shared_ptr<Buffer> content =
      pages[2].getObjectHandle().getKey("/Contents").getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()),
            "% page 1\n");
  EXPECT_THROW(AppendPages(base, {"junk"}), PdfError);
}

// Three pages whose links lead to each other in every way a PDF may say so: page 1 to page 3
// directly, page 3 back to page 1 by a go-to action, page 2 to itself by a name in the
// destinations' name tree and to page 3 by a name in the catalog's older /Dests; page 2 also
// links to a web address.
std::string LinkedPdf() {
  Read pdf(MakePdf(3));
  std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
  // "/Fit" is an explicit destination: an array of the page object and a view.
  auto fit = [&](int page) {
    return QPDFObjectHandle::newArray({pages[page], QPDFObjectHandle::newName("/Fit")});
  };
  auto link = [&](int page, const std::string& key, QPDFObjectHandle value) {
    QPDFObjectHandle annotation = QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Link "
        "/Rect [0 0 10 10] >>");
    annotation.replaceKey(key, value);
    // A page made by MakePdf has no /Annots, so the first link on each page creates the array.
    QPDFObjectHandle annots = pages[page].getKey("/Annots");
    if (!annots.isArray()) {
      annots = QPDFObjectHandle::newArray();
      pages[page].replaceKey("/Annots", annots);
    }
    annots.appendItem(pdf->makeIndirectObject(annotation));
  };
  QPDFObjectHandle go_to = QPDFObjectHandle::parse("<< /S /GoTo >>");
  go_to.replaceKey("/D", fit(0));
  link(0, "/Dest", fit(2));
  link(2, "/A", go_to);
  // Page 2 gets three separate link annotations: one by a string name, one by a name object, and
  // one to a web address.
  link(1, "/Dest", QPDFObjectHandle::newString("chapter"));
  link(1, "/Dest", QPDFObjectHandle::newName("/older"));
  link(1, "/A", QPDFObjectHandle::parse("<< /S /URI /URI (https://example.com/) >>"));
  QPDFNameTreeObjectHelper tree = QPDFNameTreeObjectHelper::newEmpty(*pdf);
  tree.insert("chapter", fit(1));
  // The name tree is placed under /Names /Dests, while /older sits in the catalog's own /Dests
  // dictionary. This covers both ways a PDF can name a destination.
  pdf->getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary());
  pdf->getRoot().getKey("/Names").replaceKey("/Dests", tree.getObjectHandle());
  QPDFObjectHandle older = QPDFObjectHandle::newDictionary();
  older.replaceKey("/D", fit(2));
  pdf->getRoot().replaceKey("/Dests", QPDFObjectHandle::newDictionary());
  pdf->getRoot().getKey("/Dests").replaceKey("/older", older);
  return Bytes(*pdf);
}

// Where the links of a PDF lead, as "from>to" page numbers counted from 1 ("from>?" for a page
// that is not in the document, "from>web" for an address).
std::vector<std::string> LinkTargets(QPDF& pdf) {
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  auto number = [&](QPDFObjectHandle page) {
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (page.isIndirect() && pages[i].getObjGen() == page.getObjGen())
        return std::to_string(i + 1);
    return std::string("?");
  };
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (auto& link : QPDFPageObjectHelper(pages[i]).getAnnotations("/Link")) {
      QPDFObjectHandle annotation = link.getObjectHandle();
      QPDFObjectHandle action = annotation.getKey("/A");
      QPDFObjectHandle destination =
          annotation.hasKey("/Dest") ? annotation.getKey("/Dest") : action.getKey("/D");
      const std::string to = action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI")
                                 ? "web"
                             : destination.isArray() ? number(destination.getArrayItem(0))
                                                     : "?";
      targets.push_back(std::to_string(i + 1) + ">" + to);
    }
  }
  return targets;
}

// Appended after one page, or merged after one, the linked pages keep leading to each other.
TEST(PdfAssembly, LinksBetweenTheCopiedPagesStillLeadToThem) {
  // One page precedes the linked pages, so their pages 1 to 3 become 2 to 4: 1 to 3 becomes 2>4,
  // and 3 to 1 becomes 4>2. Page 2's named targets appear as 3>3 and 3>4, which needs the copied
  // links to carry explicit arrays.
  const std::vector<std::string> expected = {"2>4", "3>3", "3>4", "3>web", "4>2"};
  auto appended = Read(AppendPages(MakePdf(1), {LinkedPdf()}));
  EXPECT_EQ(LinkTargets(*appended), expected);

  ScratchFolder scratch;
  auto merged = Read(Merge({{scratch.Write("a.pdf", MakePdf(1)), "a", {}},
                            {scratch.Write("b.pdf", LinkedPdf()), "b", {}}}));
  EXPECT_EQ(LinkTargets(*merged), expected);
}

}  // namespace
}  // namespace qm::pdf
