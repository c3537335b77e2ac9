// Putting printed PDFs together with qpdf: a document's information and XMP metadata, files
// embedded as PDF attachments, and many printouts merged into one PDF with an outline.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::pdf {

// A PDF that cannot be read or written; what() says why.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a printout says about itself: the document information dictionary and the same in an
// XMP packet. Empty texts are left out.
struct DocumentInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string creator;
  std::optional<std::int64_t> created;  // seconds since 1970-01-01 UTC
};

// A file carried inside a PDF, listed in a viewer's attachment pane.
struct EmbeddedFile {
  std::string name;  // UTF-8
  std::string mime_type;
  std::string data;
  std::optional<std::int64_t> modified;  // seconds since 1970-01-01 UTC
};

// "D:20211013093000Z": a PDF date in UTC.
std::string PdfDate(std::int64_t unix_seconds);

// The number of pages of a PDF. Throws PdfError.
int PageCount(std::string_view pdf);

// The number of pages of an attached PDF, when it can be printed as it is. Raises PdfError
// saying "it is encrypted", "it is damaged (...)" or "it has no pages": a PDF qpdf would have
// to repair is not printed as a guess.
int PrintablePages(std::string_view pdf);

// `base` with the pages of each of `appended` after its own, in order; everything else of
// `base` (its metadata, embedded files, outline) kept. Throws PdfError.
std::string AppendPages(std::string_view base, const std::vector<std::string>& appended);

// `pdf` with `info` as its document information and XMP metadata (any it had is replaced) and
// `files` embedded, in their order. Names used twice stay apart. Throws PdfError.
std::string Finish(std::string_view pdf, const DocumentInfo& info,
                   const std::vector<EmbeddedFile>& files = {});

// `pdf` with `files` embedded, in their order, and nothing else changed. Throws PdfError.
std::string Embed(std::string_view pdf, const std::vector<EmbeddedFile>& files);

// One bookmark of a merged PDF: its title and the page it opens, counted from 0 within the
// part it belongs to, with bookmarks nested under it.
struct Bookmark {
  std::string title;
  int page = 0;
  std::vector<Bookmark> children;
};

// One printout of a merged PDF: a PDF file on disk, and its bookmark (opening its first page):
// the title its own metadata gives when `title_from_document` says so and it has one, else
// `title`, else "(no subject)".
struct MergePart {
  std::string path;
  std::string title;
  std::vector<Bookmark> children;
  bool title_from_document = false;
};

// Writes every part in order as one PDF, with one bookmark per part (children nested under it)
// and `info` as its metadata, through `write` (called with the PDF's bytes as they are made).
// The parts' files must stay as they are until it returns: their pages' content (content
// streams, fonts, pictures, embedded files) is read from them as it is written, one file open
// at a time. What is held is the merged document's object tree without its streams' data
// (qpdf keeps a document whole until it is written): about 100 KB for a one-page printout of
// the renderer, whatever its content. Throws PdfError.
void MergePdfs(const std::vector<MergePart>& parts, const DocumentInfo& info,
               const std::function<void(std::string_view)>& write);

}  // namespace qm::pdf
