// Putting printed PDFs together with qpdf.
#include "adapters/pdf/PdfAssembly.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <map>
#include <memory>

#include "text/CivilDate.h"

namespace qm::pdf {

namespace {

// Hands the bytes qpdf writes to a function, as they come.
class FunctionPipeline : public Pipeline {
 public:
  explicit FunctionPipeline(const std::function<void(std::string_view)>& write)
      : Pipeline("quillmere output", nullptr), write_(write) {}
  void write(unsigned char const* data, size_t length) override {
    write_(std::string_view(reinterpret_cast<const char*>(data), length));
  }
  void finish() override {}

 private:
  const std::function<void(std::string_view)>& write_;
};

std::unique_ptr<QPDF> OpenQuietly() {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  return pdf;
}

// The PDF in `bytes`, read in place: they must outlive it.
std::unique_ptr<QPDF> ReadQuietly(std::string_view bytes, const char* description) {
  std::unique_ptr<QPDF> pdf = OpenQuietly();
  pdf->processMemoryFile(description, bytes.data(), bytes.size());
  return pdf;
}

struct Utc {
  std::int64_t year;
  int month, day, hour, minute, second;
};

Utc ToUtc(std::int64_t unix_seconds) {
  const std::int64_t days = DaysOf(unix_seconds);
  const std::int64_t rest = unix_seconds - days * 86400;
  const CivilDate date = CivilFromDays(days);
  Utc utc{date.year, date.month, date.day, 0, 0, 0};
  utc.hour = static_cast<int>(rest / 3600);
  utc.minute = static_cast<int>(rest / 60 % 60);
  utc.second = static_cast<int>(rest % 60);
  return utc;
}

// A UTC instant in `format`, which takes year, month, day, hour, minute and second.
std::string UtcText(std::int64_t unix_seconds, const char* format) {
  const Utc utc = ToUtc(unix_seconds);
  char text[40];
  std::snprintf(text, sizeof text, format, static_cast<long long>(utc.year), utc.month, utc.day,
                utc.hour, utc.minute, utc.second);
  return text;
}

std::string XmpDate(std::int64_t unix_seconds) {
  return UtcText(unix_seconds, "%04lld-%02d-%02dT%02d:%02d:%02dZ");
}

// Text as XML character data: markup characters escaped, characters XML cannot hold dropped.
std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

std::string XmpPacket(const DocumentInfo& info) {
  std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  if (!info.title.empty()) {
    xmp += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(info.title) +
           "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (!info.author.empty()) {
    xmp += "<dc:creator><rdf:Seq><rdf:li>" + XmlText(info.author) +
           "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  if (!info.subject.empty()) {
    xmp += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(info.subject) +
           "</rdf:li></rdf:Alt></dc:description>\n";
  }
  if (info.created) xmp += "<xmp:CreateDate>" + XmpDate(*info.created) + "</xmp:CreateDate>\n";
  if (!info.creator.empty()) {
    xmp += "<xmp:CreatorTool>" + XmlText(info.creator) + "</xmp:CreatorTool>\n";
  }
  xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return xmp;
}

void SetInfo(QPDF& pdf, const DocumentInfo& info) {
  QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
  const auto put = [&dictionary](const char* key, const std::string& value) {
    if (!value.empty()) dictionary.replaceKey(key, QPDFObjectHandle::newUnicodeString(value));
  };
  put("/Title", info.title);
  put("/Author", info.author);
  put("/Subject", info.subject);
  put("/Creator", info.creator);
  if (info.created) {
    dictionary.replaceKey("/CreationDate", QPDFObjectHandle::newString(PdfDate(*info.created)));
  }
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(dictionary));

  QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, XmpPacket(info));
  QPDFObjectHandle stream_dictionary = metadata.getDict();
  stream_dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  stream_dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  pdf.getRoot().replaceKey("/Metadata", metadata);
}

// A key of the embedded files' name tree: the keys must differ where the file names need not,
// and sort in the order the files were added.
std::string FileKey(std::size_t number, const std::string& name) {
  char key[32];
  std::snprintf(key, sizeof key, "%08zu ", number);
  return key + name;
}

void Embed(QPDF& pdf, const std::vector<EmbeddedFile>& files) {
  if (files.empty()) return;
  QPDFEmbeddedFileDocumentHelper attachments(pdf);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const EmbeddedFile& file = files[i];
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, file.data);
    if (!file.mime_type.empty()) stream.setSubtype(file.mime_type);
    if (file.modified) stream.setModDate(PdfDate(*file.modified));
    const std::string name = file.name.empty() ? "attachment" : file.name;
    QPDFFileSpecObjectHelper spec = QPDFFileSpecObjectHelper::createFileSpec(pdf, name, stream);
    attachments.replaceEmbeddedFile(FileKey(i + 1, name), spec);
  }
  // A viewer opens with its attachment pane, so that what the message carried is seen.
  pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseAttachments"));
}

void WriteTo(QPDF& pdf, const std::function<void(std::string_view)>& write) {
  FunctionPipeline pipeline(write);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&pipeline);
  writer.write();
}

std::string Written(QPDF& pdf) {
  std::string out;
  WriteTo(pdf, [&out](std::string_view chunk) { out.append(chunk); });
  return out;
}

// An outline entry as it is being built: absolute page numbers.
struct Entry {
  std::string title;
  int page = 0;
  std::vector<Entry> children;
};

std::vector<Entry> Absolute(const std::vector<Bookmark>& bookmarks, int first_page, int pages) {
  std::vector<Entry> entries;
  for (const Bookmark& bookmark : bookmarks) {
    const int page = first_page + std::min(std::max(bookmark.page, 0), std::max(pages - 1, 0));
    entries.push_back({bookmark.title, page, Absolute(bookmark.children, first_page, pages)});
  }
  return entries;
}

// Links `entries` under `parent` as outline items; returns how many items they make in all.
int LinkOutline(QPDF& pdf, QPDFObjectHandle parent, const std::vector<Entry>& entries,
                const std::vector<QPDFObjectHandle>& pages) {
  QPDFObjectHandle previous;
  int count = 0;
  for (const Entry& entry : entries) {
    QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title));
    item.replaceKey("/Parent", parent);
    item.replaceKey("/Dest",
                    QPDFObjectHandle::newArray({pages.at(static_cast<std::size_t>(entry.page)),
                                                QPDFObjectHandle::newName("/Fit")}));
    if (previous.isInitialized()) {
      previous.replaceKey("/Next", item);
      item.replaceKey("/Prev", previous);
    } else {
      parent.replaceKey("/First", item);
    }
    parent.replaceKey("/Last", item);
    previous = item;
    ++count;
    if (!entry.children.empty()) {
      const int below = LinkOutline(pdf, item, entry.children, pages);
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
      count += below;
    }
  }
  return count;
}

// Where a link keeps its destination: the annotation's /Dest, else its go-to action's /D.
struct DestinationSlot {
  QPDFObjectHandle holder;
  const char* key = nullptr;
};

DestinationSlot SlotOf(QPDFObjectHandle annotation) {
  if (annotation.hasKey("/Dest")) return {annotation, "/Dest"};
  QPDFObjectHandle action = annotation.getKey("/A");
  if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") && action.hasKey("/D"))
    return {action, "/D"};
  return {};
}

// The explicit destination (an array whose first item is the page) that `destination` stands
// for in `pdf`: a name is looked up in the catalog's /Dests, a string in the /Dests name tree;
// either may give a dictionary holding the array under /D.
// A destination that cannot be found (a damaged tree among them) is none: the link stays as it
// was, and the pages print all the same.
QPDFObjectHandle ExplicitDestination(QPDF& pdf, QPDFObjectHandle destination) {
  QPDFObjectHandle found = destination;
  try {
    if (destination.isName()) {
      QPDFObjectHandle dests = pdf.getRoot().getKey("/Dests");
      found = dests.isDictionary() ? dests.getKey(destination.getName()) : QPDFObjectHandle();
    } else if (destination.isString()) {
      QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
      QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle();
      found = QPDFObjectHandle();
      if (tree.isDictionary())
        QPDFNameTreeObjectHelper(tree, pdf, false).findObject(destination.getUTF8Value(), found);
    }
    if (found.isDictionary()) found = found.getKey("/D");
  } catch (const std::exception&) {
    return {};
  }
  return found.isArray() && found.getArrayNItems() > 0 ? found : QPDFObjectHandle();
}

// The link annotations of `page`, with where each keeps its destination.
std::vector<DestinationSlot> LinkSlots(QPDFObjectHandle page) {
  std::vector<DestinationSlot> slots;
  for (QPDFAnnotationObjectHelper& link : QPDFPageObjectHelper(page).getAnnotations("/Link")) {
    DestinationSlot slot = SlotOf(link.getObjectHandle());
    if (slot.key != nullptr) slots.push_back(slot);
  }
  return slots;
}

QPDFObjectHandle WithPage(QPDFObjectHandle destination, QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> items = destination.getArrayAsVector();
  items.at(0) = page;
  return QPDFObjectHandle::newArray(items);
}

// Copies the pages of `source` to the end of `target`, links between them kept. qpdf copies a
// reference to a page it has not copied yet as null, and the source's named destinations do not
// come along, so each link to a page of the source is first given that page's number, and given
// the copy of that page once all are copied. Links anywhere else are left as they are. Returns
// how many pages were copied.
std::size_t CopyPages(QPDF& target, QPDF& source) {
  const std::vector<QPDFObjectHandle> pages = source.getAllPages();
  std::map<QPDFObjGen, int> numbers;
  for (std::size_t i = 0; i < pages.size(); ++i)
    numbers.emplace(QPDFObjectHandle(pages[i]).getObjGen(), static_cast<int>(i));
  for (QPDFObjectHandle page : pages) {
    for (DestinationSlot& slot : LinkSlots(page)) {
      QPDFObjectHandle destination = ExplicitDestination(source, slot.holder.getKey(slot.key));
      if (!destination.isInitialized()) continue;
      const auto number = numbers.find(destination.getArrayItem(0).getObjGen());
      if (number == numbers.end() || !destination.getArrayItem(0).isIndirect()) continue;
      slot.holder.replaceKey(slot.key,
                             WithPage(destination, QPDFObjectHandle::newInteger(number->second)));
    }
  }
  QPDFPageDocumentHelper target_pages(target);
  std::vector<QPDFObjectHandle> copies;
  for (QPDFObjectHandle page : pages) {
    copies.push_back(target.copyForeignObject(page));
    target_pages.addPage(QPDFPageObjectHelper(copies.back()), false);
  }
  for (QPDFObjectHandle copy : copies) {
    for (DestinationSlot& slot : LinkSlots(copy)) {
      QPDFObjectHandle destination = slot.holder.getKey(slot.key);
      if (!destination.isArray() || destination.getArrayNItems() == 0 ||
          !destination.getArrayItem(0).isInteger())
        continue;
      const long long number = destination.getArrayItem(0).getIntValue();
      if (number < 0 || number >= static_cast<long long>(copies.size())) continue;
      slot.holder.replaceKey(slot.key,
                             WithPage(destination, copies[static_cast<std::size_t>(number)]));
    }
  }
  return copies.size();
}

// What a source gave: its pages and the title its metadata names.
struct Appended {
  int pages = 0;
  std::string title;
};

// The pages of the PDF files at `paths` appended to `target`, and the files they embed
// embedded in it. Each source's objects are copied and the source let go; its streams' data
// stays in its file, which the target reads when it is written (the files must stay as they
// are until then). A source's file is open only while it is read, so any number of sources
// fit within the limit of open files.
std::vector<Appended> Append(QPDF& target, const std::vector<std::string>& paths) {
  QPDFEmbeddedFileDocumentHelper target_files(target);
  std::size_t files = 0;
  std::vector<Appended> appended;
  for (const std::string& path : paths) {
    auto input = std::make_shared<ClosedFileInputSource>(path.c_str());
    input->stayOpen(true);
    std::unique_ptr<QPDF> source = OpenQuietly();
    source->processInputSource(input);
    const std::size_t pages = CopyPages(target, *source);
    for (const auto& [key, spec] : QPDFEmbeddedFileDocumentHelper(*source).getEmbeddedFiles()) {
      const QPDFObjectHandle copy = target.copyForeignObject(spec->getObjectHandle());
      target_files.replaceEmbeddedFile(FileKey(++files, spec->getFilename()),
                                       QPDFFileSpecObjectHelper(copy));
    }
    QPDFObjectHandle info = source->getTrailer().getKey("/Info");
    QPDFObjectHandle title = info.isDictionary() ? info.getKey("/Title") : QPDFObjectHandle();
    appended.push_back(
        {static_cast<int>(pages), title.isString() ? title.getUTF8Value() : std::string()});
    input->stayOpen(false);
  }
  return appended;
}

std::string BookmarkTitle(const MergePart& part, const Appended& appended) {
  if (part.title_from_document && !appended.title.empty()) return appended.title;
  return part.title.empty() ? "(no subject)" : part.title;
}

std::string Describe(const std::exception& error) {
  return error.what();
}

}  // namespace

std::string PdfDate(std::int64_t unix_seconds) {
  return UtcText(unix_seconds, "D:%04lld%02d%02d%02d%02d%02dZ");
}

int PageCount(std::string_view bytes) {
  try {
    std::unique_ptr<QPDF> pdf = ReadQuietly(bytes, "printout");
    return static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
  } catch (const std::exception& error) {
    throw PdfError(Describe(error));
  }
}

int PrintablePages(std::string_view bytes) {
  std::unique_ptr<QPDF> pdf = OpenQuietly();
  pdf->setAttemptRecovery(false);
  try {
    pdf->processMemoryFile("attachment", bytes.data(), bytes.size());
  } catch (const QPDFExc& error) {
    if (error.getErrorCode() == qpdf_e_password) throw PdfError("it is encrypted");
    throw PdfError(std::string("it is damaged (") + error.getMessageDetail() + ")");
  } catch (const std::exception& error) {
    throw PdfError(std::string("it is damaged (") + error.what() + ")");
  }
  if (pdf->isEncrypted()) throw PdfError("it is encrypted");
  std::size_t pages = 0;
  try {
    pages = QPDFPageDocumentHelper(*pdf).getAllPages().size();
  } catch (const std::exception& error) {
    throw PdfError(std::string("it is damaged (") + error.what() + ")");
  }
  if (pages == 0) throw PdfError("it has no pages");
  return static_cast<int>(pages);
}

std::string AppendPages(std::string_view base, const std::vector<std::string>& appended) {
  try {
    std::unique_ptr<QPDF> pdf = ReadQuietly(base, "printout");
    std::vector<std::unique_ptr<QPDF>> sources;
    for (const std::string& bytes : appended) {
      std::unique_ptr<QPDF> source = ReadQuietly(bytes, "attachment");
      CopyPages(*pdf, *source);
      sources.push_back(std::move(source));
    }
    return Written(*pdf);
  } catch (const std::exception& error) {
    throw PdfError(Describe(error));
  }
}

std::string Finish(std::string_view bytes, const DocumentInfo& info,
                   const std::vector<EmbeddedFile>& files) {
  try {
    std::unique_ptr<QPDF> pdf = ReadQuietly(bytes, "printout");
    SetInfo(*pdf, info);
    Embed(*pdf, files);
    return Written(*pdf);
  } catch (const PdfError&) {
    throw;
  } catch (const std::exception& error) {
    throw PdfError(Describe(error));
  }
}

std::string Embed(std::string_view bytes, const std::vector<EmbeddedFile>& files) {
  try {
    std::unique_ptr<QPDF> pdf = ReadQuietly(bytes, "printout");
    Embed(*pdf, files);
    return Written(*pdf);
  } catch (const std::exception& error) {
    throw PdfError(Describe(error));
  }
}

void MergePdfs(const std::vector<MergePart>& parts, const DocumentInfo& info,
               const std::function<void(std::string_view)>& write) {
  try {
    std::unique_ptr<QPDF> merged = OpenQuietly();
    merged->emptyPDF();
    std::vector<std::string> paths;
    for (const MergePart& part : parts)
      paths.push_back(part.path);
    const std::vector<Appended> appended = Append(*merged, paths);

    const std::vector<QPDFObjectHandle> pages = merged->getAllPages();
    std::vector<Entry> outline;
    int first_page = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const int count = appended.at(i).pages;
      if (count > 0) {
        outline.push_back({BookmarkTitle(parts[i], appended[i]), first_page,
                           Absolute(parts[i].children, first_page, count)});
      }
      first_page += count;
    }
    if (!outline.empty()) {
      QPDFObjectHandle outlines = merged->makeIndirectObject(QPDFObjectHandle::newDictionary());
      outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
      const int count = LinkOutline(*merged, outlines, outline, pages);
      outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
      merged->getRoot().replaceKey("/Outlines", outlines);
      merged->getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    }
    SetInfo(*merged, info);
    WriteTo(*merged, write);
  } catch (const std::exception& error) {
    throw PdfError(Describe(error));
  }
}

}  // namespace qm::pdf
