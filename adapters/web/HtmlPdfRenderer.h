// Lays an HTML page held in memory (with the pictures it shows) out with Qt WebEngine and prints
// it to PDF bytes: no script runs, nothing is fetched from the network or read from the disk.
#pragma once

#include <QByteArray>
#include <QPageLayout>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/BodyParts.h"

namespace qm::web {

class HtmlPdfRenderer {
 public:
  // The page is served as "quillmere://<page>/<job>/index.html"; "cid:" URLs and URLs relative
  // to the page are answered from the parts. Both schemes are registered by PrepareWebEngine.
  static constexpr const char* kPageScheme = "quillmere";
  static constexpr const char* kCidScheme = "cid";
  // How long one page may take to load and print, for each megabyte of it (its HTML and the
  // parts it may show), and at the least: a long message is given time in proportion.
  static constexpr std::chrono::milliseconds kTimeout{30000};
  // How many sheets one page may print unless told otherwise: a message that would print more
  // fails instead of flooding the printer.
  static constexpr int kDefaultPageLimit = 500;
  // The most HTML one printout may be, all its pages together: the engine's memory grows with
  // it.
  static constexpr std::size_t kMaxPageBytes = 16u << 20;
  // The most HTML a memo page may be for its body to be fitted to the sheet's width: measuring
  // takes a layout of the whole page besides the printout's own, which a larger page (a long
  // log, a report) could not afford within its time.
  static constexpr std::size_t kMaxFittedPageBytes = 1u << 20;

  // A page (and its renderer process) is replaced after this many documents, so that what a
  // renderer keeps from each document does not add up over a long run.
  static constexpr int kDocumentsPerPage = 300;

  // Starts nothing: the engine starts with the first page. Needs the application object, and
  // must be destroyed before it.
  explicit HtmlPdfRenderer(int documents_per_page = kDocumentsPerPage);
  ~HtmlPdfRenderer();
  HtmlPdfRenderer(const HtmlPdfRenderer&) = delete;
  HtmlPdfRenderer& operator=(const HtmlPdfRenderer&) = delete;

  // The PDF of `html` (a whole document, UTF-8) on pages of `layout`, with `parts` served for
  // the URLs it names (html::FindPart). Waits for it while the application goes on processing
  // its other events, except the user's clicks and keys (a window's close request goes through,
  // and the application's quitting ends the page at once). Raises a Failure when the page cannot be
  // loaded or printed within `timeout` (by default the time limit for its size), when it would
  // print more sheets than the page limit, when its renderer process ends, or when the application
  // quits meanwhile.
  QByteArray Render(std::string_view html, std::span<const html::BodyPart> parts,
                    const QPageLayout& layout,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // One printout made of several documents (a long body laid out in parts, so that the
  // engine's memory is bounded by the part rather than by the whole): each is laid out and
  // printed in turn, starting on a sheet of its own, and the PDFs are joined in order. The page
  // limit counts the sheets of all of them; the time limit (given, or for its size) holds for
  // each; the first that fails fails the printout.
  QByteArray Render(std::span<const std::string_view> documents,
                    std::span<const html::BodyPart> parts, const QPageLayout& layout,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Render without waiting: each printout in a page of its own, so several are laid out at
  // once. `done` is called once, from the application's event loop, with the PDF or with why
  // there is none (the text Render's Failure carries). `parts` must stay valid until then.
  using Done = std::function<void(QByteArray pdf, std::string error)>;
  void Start(std::string_view html, std::span<const html::BodyPart> parts,
             const QPageLayout& layout, Done done,
             std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  void Start(std::span<const std::string_view> documents, std::span<const html::BodyPart> parts,
             const QPageLayout& layout, Done done,
             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Whether the engine has started.
  bool Started() const { return engine_ != nullptr; }
  // How many pages were made so far.
  int PagesMade() const;

  // The most sheets one printout may print (at least 1). One that would print more fails,
  // saying so; the sheets beyond the limit are never laid out to PDF.
  void SetPageLimit(int pages);
  int PageLimit() const { return page_limit_; }
  // The time a page may take for each megabyte of it, and at the least.
  void SetTimeLimit(std::chrono::milliseconds per_megabyte);
  std::chrono::milliseconds TimeLimitFor(std::size_t bytes) const;

 private:
  const int documents_per_page_;
  class Engine;
  struct Chain;
  // Prints `document`, the chain's next, or ends the chain when there is none.
  void Continue(const std::shared_ptr<Chain>& chain, std::optional<std::string_view> document);
  std::unique_ptr<Engine> engine_;
  int page_limit_ = kDefaultPageLimit;
  std::chrono::milliseconds time_limit_ = kTimeout;
};

// The number of pages of a finished PDF (its page objects).
int PdfPageCount(const QByteArray& pdf);

}  // namespace qm::web
