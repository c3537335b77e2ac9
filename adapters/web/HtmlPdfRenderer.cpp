// One WebEngine profile (off the record, scripts off, our schemes only) and pages that load
// each document from memory and print it, one document per page at a time. A page that fails
// is dropped with its renderer process; one that succeeds serves the next document.
#include "adapters/web/HtmlPdfRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMargins>
#include <QPageRanges>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "adapters/pdf/PdfAssembly.h"
#include "adapters/qt/PrintLayer.h"
#include "converter/MessageBody.h"
#include "mail/Memo.h"
#include "platform/Failure.h"
#include "text/AsciiCase.h"

namespace qm::web {

namespace {

// The automation runtime's number for a call the object could not carry out: a printout that
// cannot be made fails like any other PrintOut.
constexpr long kPrintOutFailure = -2147467259;

// How long the engine, when it goes, waits for the printouts of its pages to be answered.
constexpr int kSettleTime = 5000;

constexpr const char* kFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// Requests that get past the interceptor (a video's poster picture was seen to) go to a proxy
// that is not there. A page without a view counts as hidden: without the last flag its
// renderer would run at a lower priority than the printout deserves.
constexpr const char* kChromiumFlags =
    " --proxy-server=http://127.0.0.1:9 --proxy-bypass-list=<-loopback>"
    " --disable-renderer-backgrounding";

// The first thing in every page's head; a policy a message adds can only narrow it.
constexpr std::string_view kContentSecurityPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src cid: quillmere: data:; style-src 'unsafe-inline' cid: quillmere:; "
    "font-src cid: quillmere: data:; base-uri 'none'; form-action 'none'\">";

// The least a memo's body is scaled to: wider content is cut at the frame's edge rather than
// printed too small to read.
constexpr double kMinimumBodyScale = 0.5;

// The script that fits a memo's body to the sheet's width. Content wider than the printable
// area (a table or picture of a fixed width, a line that may not break) would be cut at the
// frame's edge; the engine's own remedy, shrinking the whole sheet, would shrink the header too.
// The body's frame is scaled as a block instead, to the width its content needs.
// The page has no viewport of its own, so the frame is measured as wide as the printable area
// and then left to the printout's layout. What the script reads of the page is two lengths of
// our frame, and the scale it sets is bounded: a body can make itself smaller, nothing else.
// It is put in the page before the document loads and runs on the document's load event, which
// the engine dispatches before it reports the load finished: nothing of ours is left waiting in
// the renderer when a page is given up on (a page ended with a script's answer outstanding makes
// the engine fault when the program ends).
QString FitBodyScript(const QPageLayout& layout) {
  constexpr double kCssPixelsPerPoint = 96.0 / 72.0;
  const double width = layout.paintRect(QPageLayout::Point).width() * kCssPixelsPerPoint;
  return QStringLiteral(
             "addEventListener('load', function () {"
             "  var frame = document.getElementById('%1');"
             "  if (!frame) return;"
             "  frame.style.width = '%2px';"
             "  var needed = frame.scrollWidth, room = frame.clientWidth;"
             "  frame.style.width = '';"
             "  if (!(room > 0 && needed > room)) return;"
             "  frame.style.zoom = String(Math.max(room / needed, %3));"
             "}, {once: true});")
      .arg(QLatin1String(mail::kBodyFrameId.data(),
                         static_cast<qsizetype>(mail::kBodyFrameId.size())),
           QString::number(width, 'f', 2), QString::number(kMinimumBodyScale));
}

[[noreturn]] void Fail(const QString& why) {
  throw Failure(kPrintOutFailure, "The message could not be printed: " + why.toStdString() + ".");
}

// Appends `html` with every <meta> start tag made a <wbr>, an empty element that shows nothing
// either, so that none acts. A refresh would navigate the page away (and the engine ends the
// whole process when a page refuses that); a page's other pragmas mean nothing on paper, and
// its character set is given with it.
void AppendWithoutMeta(QByteArray& out, std::string_view html) {
  std::size_t copied = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view tag = html.substr(at + 1);
    if (!StartsWithIgnoreCase(tag, "meta")) continue;
    const char after = tag.size() > 4 ? tag[4] : '>';
    if (after != ' ' && after != '\t' && after != '\n' && after != '\f' && after != '\r' &&
        after != '/' && after != '>') {
      continue;
    }
    out.append(html.data() + copied, static_cast<qsizetype>(at + 1 - copied));
    out.append("wbr");
    copied = at + 5;
  }
  out.append(html.data() + copied, static_cast<qsizetype>(html.size() - copied));
}

// The page as it is served: the policy goes after a leading document type, which must stay
// first to choose the rendering mode, and before everything else.
QByteArray ServedPage(std::string_view html) {
  std::size_t at = 0;
  const std::size_t start = html.find_first_not_of(" \t\r\n\f");
  if (start != std::string_view::npos && StartsWithIgnoreCase(html.substr(start), "<!doctype")) {
    const std::size_t end = html.find('>', start);
    if (end != std::string_view::npos) at = end + 1;
  }
  QByteArray out;
  out.reserve(static_cast<qsizetype>(html.size()) +
              static_cast<qsizetype>(kContentSecurityPolicy.size()) + 1024);
  out.append(html.data(), static_cast<qsizetype>(at));
  out.append(kContentSecurityPolicy.data(), static_cast<qsizetype>(kContentSecurityPolicy.size()));
  AppendWithoutMeta(out, html.substr(at));
  return out;
}

QString PageLimitText(int page_limit) {
  return QStringLiteral("it would print more than %1 pages, the most one message may print")
      .arg(page_limit);
}

QString TerminationText(QWebEnginePage::RenderProcessTerminationStatus status, int code) {
  switch (status) {
    case QWebEnginePage::CrashedTerminationStatus:
      return QStringLiteral("the page renderer crashed (code %1)").arg(code);
    case QWebEnginePage::KilledTerminationStatus:
      return QStringLiteral("the page renderer was killed (code %1)").arg(code);
    default:
      return QStringLiteral("the page renderer ended (code %1)").arg(code);
  }
}

// Chromium refuses to run as root with its sandbox: there, and only there, it goes.
QByteArray FlagsForThisProcess(const QByteArray& existing) {
  QByteArray flags = existing + kChromiumFlags;
  if (::geteuid() == 0) {
    flags += " --no-sandbox";
    std::fprintf(stderr,
                 "%s: running as root: the message renderer runs without Chromium's sandbox.\n",
                 qPrintable(QCoreApplication::applicationName()));
  }
  return flags;
}

// Frames are refused outright. The main frame is not: the engine ends the whole process when
// a page refuses a navigation it did not start itself (a refresh, say), and what may load there
// is decided by the interceptor and the scheme handler anyway.
class RenderPage final : public QWebEnginePage {
 public:
  RenderPage(QWebEngineProfile* profile, QString host)
      : QWebEnginePage(profile), host_(std::move(host)) {}
  const QString& Host() const { return host_; }
  // Printouts asked of the engine and not yet answered. A page is never destroyed with one:
  // the engine's print worker would outlive it and fault when the program ends.
  int printing = 0;
  bool Busy() const { return printing > 0; }

 protected:
  bool acceptNavigationRequest(const QUrl&, NavigationType, bool is_main_frame) override {
    return is_main_frame;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}

 private:
  QString host_;
};

// While it lives, the application's user input (pointer, keys, touch, drops) goes to no object;
// everything else, a window's close request included, is delivered as usual.
class InputGate final : public QObject {
 public:
  InputGate() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputGate() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputGate(const InputGate&) = delete;
  InputGate& operator=(const InputGate&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

class HtmlPdfRenderer::Engine {
 public:
  explicit Engine(int documents_per_page);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // `sheets_left` of the printout's `page_limit` are left for this document. A page that
  // printed a document `alone` is not used again.
  void Start(std::string_view html, std::span<const html::BodyPart> parts,
             const QPageLayout& layout, Done done, std::chrono::milliseconds timeout,
             int page_limit, int sheets_left, bool alone);
  // Ends every document under way, each failing with `why`.
  void CancelAll(const QString& why);
  int PagesMade() const { return next_page_; }

 private:
  // The document being rendered and what it may load.
  struct Job {
    QByteArray html;
    std::span<const html::BodyPart> parts;
    QString folder;  // "/<job>/": the page's path without "index.html"
  };

  // A page and the document it renders now, if any. A page that failed is dropped with its
  // renderer process; one that succeeded serves the next document.
  struct Slot {
    std::unique_ptr<RenderPage> page;
    std::optional<Job> job;
    int documents = 0;   // rendered by this page
    bool alone = false;  // the page goes after the document it renders now
    Done done;
    QTimer timer;
    QMetaObject::Connection ended;
    QMetaObject::Connection loaded;
    // Replaced with every document, so that a printout that comes after its document was given
    // up on is recognised as stale.
    std::shared_ptr<int> token;
  };

  class PartHandler final : public QWebEngineUrlSchemeHandler {
   public:
    explicit PartHandler(Engine& engine) : engine_(engine) {}
    void requestStarted(QWebEngineUrlRequestJob* request) override { engine_.Serve(request); }

   private:
    Engine& engine_;
  };

  // Everything not served from memory is refused before it leaves the browser process.
  class LocalOnly final : public QWebEngineUrlRequestInterceptor {
   public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
      const QString scheme = info.requestUrl().scheme();
      if (scheme == QLatin1String(kPageScheme) || scheme == QLatin1String(kCidScheme) ||
          scheme == QLatin1String("data")) {
        return;
      }
      info.block(true);
    }
  };

  void Serve(QWebEngineUrlRequestJob* request);
  // Keeps a page that is done with until it may go; `busy` ends its renderer.
  void Drop(std::unique_ptr<RenderPage> page, bool busy);
  // Destroys the dropped pages that may go.
  void ReleaseDropped();
  // Prints the slot's document, once its page is laid out and fitted.
  void Print(Slot& slot, RenderPage& page, const QPageLayout& layout, int page_limit,
             int sheets_left);
  // Ends the slot's document with its PDF or the reason there is none, and tells its caller.
  void Finish(Slot& slot, QByteArray pdf, const QString& error);

  // Destroyed from the bottom up: the pages before the profile before what it uses.
  PartHandler handler_{*this};
  LocalOnly interceptor_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::unique_ptr<RenderPage>> dropped_;
  const int documents_per_page_;
  int finishing_ = 0;
  int next_page_ = 0;
  int next_job_ = 0;
};

HtmlPdfRenderer::Engine::Engine(int documents_per_page)
    : documents_per_page_(std::max(documents_per_page, 1)) {
  // Chromium reads its flags once, when the engine starts with the first profile. They are
  // given for that moment only, so that no program this one starts inherits them.
  const std::optional<QByteArray> saved = qEnvironmentVariableIsSet(kFlagsVariable)
                                              ? std::optional(qgetenv(kFlagsVariable))
                                              : std::nullopt;
  qputenv(kFlagsVariable, FlagsForThisProcess(saved.value_or(QByteArray())));
  profile_ = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
  if (saved) {
    qputenv(kFlagsVariable, *saved);
  } else {
    qunsetenv(kFlagsVariable);
  }

  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->setSpellCheckEnabled(false);
  profile_->setUrlRequestInterceptor(&interceptor_);
  profile_->installUrlSchemeHandler(kPageScheme, &handler_);
  profile_->installUrlSchemeHandler(kCidScheme, &handler_);
  QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });

  QWebEngineSettings* settings = profile_->settings();
  for (const auto attribute : {
           QWebEngineSettings::JavascriptEnabled,
           QWebEngineSettings::JavascriptCanOpenWindows,
           QWebEngineSettings::AutoLoadIconsForPage,
           QWebEngineSettings::PluginsEnabled,
           QWebEngineSettings::PdfViewerEnabled,
           QWebEngineSettings::ErrorPageEnabled,
           QWebEngineSettings::LocalStorageEnabled,
           QWebEngineSettings::LocalContentCanAccessFileUrls,
           QWebEngineSettings::LocalContentCanAccessRemoteUrls,
           QWebEngineSettings::HyperlinkAuditingEnabled,
           QWebEngineSettings::DnsPrefetchEnabled,
           QWebEngineSettings::WebGLEnabled,
           QWebEngineSettings::Accelerated2dCanvasEnabled,
           QWebEngineSettings::ShowScrollBars,
       }) {
    settings->setAttribute(attribute, false);
  }
  settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
  // Text without a face of its own prints in the faces mail is written for (Times New Roman,
  // Arial, Courier New), through their metric twins: the lines break where the sender saw them.
  settings->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Liberation Serif"));
  settings->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Liberation Serif"));
  settings->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Liberation Sans"));
  settings->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Liberation Mono"));
}

HtmlPdfRenderer::Engine::~Engine() {
  // Callers are not told of documents still under way: they are going too. Their pages end
  // their renderers, and go once the engine has answered every printout asked of them.
  for (const std::unique_ptr<Slot>& slot : slots_) {
    QObject::disconnect(slot->ended);
    QObject::disconnect(slot->loaded);
    slot->timer.stop();
    slot->token.reset();
    if (slot->page) Drop(std::move(slot->page), slot->job.has_value());
  }
  slots_.clear();
  const auto busy = [this] {
    return std::any_of(dropped_.begin(), dropped_.end(),
                       [](const std::unique_ptr<RenderPage>& page) { return page->Busy(); });
  };
  if (busy()) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (!busy()) loop.quit();
    });
    tick.start(20);
    QTimer::singleShot(kSettleTime, &loop, &QEventLoop::quit);
    loop.exec();
  }
  dropped_.clear();
}

void HtmlPdfRenderer::Engine::Drop(std::unique_ptr<RenderPage> page, bool busy) {
  page->triggerAction(QWebEnginePage::Stop);
  // A page still laying out or printing has its renderer ended, so that the engine gives up
  // its printout now rather than when it would have finished.
  if (busy || page->printing > 0) {
    const qint64 pid = page->renderProcessPid();
    if (pid > 0) {
      // With its renderer gone the engine answers none of its printouts.
      QObject::connect(page.get(), &QWebEnginePage::renderProcessTerminated, page.get(),
                       [page = page.get()] { page->printing = 0; });
      ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  dropped_.push_back(std::move(page));
}

void HtmlPdfRenderer::Engine::ReleaseDropped() {
  std::erase_if(dropped_, [](const std::unique_ptr<RenderPage>& page) { return !page->Busy(); });
}

void HtmlPdfRenderer::Engine::Start(std::string_view html, std::span<const html::BodyPart> parts,
                                    const QPageLayout& layout, Done done,
                                    std::chrono::milliseconds timeout, int page_limit,
                                    int sheets_left, bool alone) {
  // Not from inside Finish: that may run inside a signal of a page dropped there.
  if (finishing_ == 0) ReleaseDropped();
  Slot* slot = nullptr;
  for (const std::unique_ptr<Slot>& candidate : slots_) {
    if (!candidate->job) {
      slot = candidate.get();
      break;
    }
  }
  if (slot == nullptr) {
    slots_.push_back(std::make_unique<Slot>());
    slot = slots_.back().get();
    slot->timer.setSingleShot(true);
    slot->timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
  }
  if (!slot->page) {
    slot->page =
        std::make_unique<RenderPage>(profile_.get(), QStringLiteral("page%1").arg(++next_page_));
    slot->documents = 0;
  }
  slot->job = Job{ServedPage(html), parts, QStringLiteral("/%1/").arg(++next_job_)};
  slot->done = std::move(done);
  slot->alone = alone;
  slot->token = std::make_shared<int>(next_job_);
  const QUrl url(QStringLiteral("%1://%2%3index.html")
                     .arg(QLatin1String(kPageScheme), slot->page->Host(), slot->job->folder));

  RenderPage* page = slot->page.get();
  QObject::disconnect(&slot->timer, nullptr, nullptr, nullptr);
  QObject::connect(&slot->timer, &QTimer::timeout, &slot->timer, [this, slot, timeout] {
    Finish(*slot, {},
           QStringLiteral("its page took longer than %1 seconds to lay out and print")
               .arg(static_cast<double>(timeout.count()) / 1000.0));
  });
  slot->ended = QObject::connect(
      page, &QWebEnginePage::renderProcessTerminated, page,
      [this, slot](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
        Finish(*slot, {}, TerminationText(status, code));
      });
  slot->loaded =
      QObject::connect(page, &QWebEnginePage::loadFinished, page,
                       [this, slot, page, layout, page_limit, sheets_left](bool ok) {
                         if (!slot->job) return;
                         if (!ok) {
                           Finish(*slot, {}, QStringLiteral("its page could not be loaded"));
                           return;
                         }
                         Print(*slot, *page, layout, page_limit, sheets_left);
                       });
  // The fitting script runs in a world of its own: the page's scripts stay off and could
  // neither see it nor change what it uses.
  QWebEngineScriptCollection& scripts = page->scripts();
  scripts.clear();
  if (html.size() <= kMaxFittedPageBytes) {
    QWebEngineScript fit;
    fit.setName(QStringLiteral("fit"));
    fit.setWorldId(QWebEngineScript::ApplicationWorld);
    fit.setInjectionPoint(QWebEngineScript::DocumentCreation);
    fit.setRunsOnSubFrames(false);
    fit.setSourceCode(FitBodyScript(layout));
    scripts.insert(fit);
  }
  slot->timer.start(timeout);
  // The renderer keeps what it loaded by its address, and a "cid:" address is the same in
  // every message that uses the content id: without this, a document would show the picture a
  // message before it had under the same id.
  profile_->clearHttpCache();
  page->load(url);
}

void HtmlPdfRenderer::Engine::Print(Slot& slot, RenderPage& page, const QPageLayout& layout,
                                    int page_limit, int sheets_left) {
  // One sheet past the limit is printed, to tell a page that reaches the limit from one that
  // would go on; the engine lays out no sheet beyond the range.
  QPageRanges sheets;
  sheets.addRange(1, sheets_left + 1);
  // The printout may come after its document was given up on: it holds the token weakly.
  ++page.printing;
  page.printToPdf(
      [this, slot = &slot, page_limit, sheets_left, printed = QPointer<RenderPage>(&page),
       weak = std::weak_ptr<int>(slot.token)](const QByteArray& pdf) {
        if (printed) --printed->printing;
        if (weak.expired()) return;
        if (pdf.isEmpty()) {
          Finish(*slot, {}, QStringLiteral("no PDF was produced"));
        } else if (PdfPageCount(pdf) > sheets_left) {
          Finish(*slot, {}, PageLimitText(page_limit));
        } else {
          Finish(*slot, pdf, {});
        }
      },
      layout, sheets);
}

void HtmlPdfRenderer::Engine::Finish(Slot& slot, QByteArray pdf, const QString& error) {
  if (!slot.job) return;
  QObject::disconnect(slot.ended);
  QObject::disconnect(slot.loaded);
  slot.timer.stop();
  slot.job.reset();
  slot.token.reset();
  // A page that served its share of documents goes too, so that its renderer's memory does not
  // grow with the run; the next document starts a new one. So does one that printed a part of
  // a long printout: its renderer keeps much of what the part's layout took, and the next part
  // would take as much again on top of it.
  if (slot.page && (!error.isEmpty() || ++slot.documents >= documents_per_page_ || slot.alone)) {
    // A page that failed may still be busy in its renderer: it goes, and the process with it,
    // once no signal of its own is being delivered and its printout is answered (at a later
    // start, or with the engine).
    Drop(std::move(slot.page), true);
  }
  // Taken out first: the caller may start its next document in this very slot.
  Done done = std::move(slot.done);
  slot.done = nullptr;
  if (done) {
    ++finishing_;
    done(std::move(pdf), error.isEmpty()
                             ? std::string()
                             : "The message could not be printed: " + error.toStdString() + ".");
    --finishing_;
  }
}

void HtmlPdfRenderer::Engine::CancelAll(const QString& why) {
  for (const std::unique_ptr<Slot>& slot : slots_)
    Finish(*slot, {}, why);
}

void HtmlPdfRenderer::Engine::Serve(QWebEngineUrlRequestJob* request) {
  const QUrl url = request->requestUrl();
  const bool by_cid = url.scheme() == QLatin1String(kCidScheme);
  // "cid:" URLs carry no page: the page that asked for one does.
  const QString host = by_cid ? request->initiator().host() : url.host();
  const Job* job = nullptr;
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->job && slot->page && slot->page->Host() == host) job = &*slot->job;
  }
  if (job == nullptr || (!by_cid && !url.path().startsWith(job->folder))) {
    request->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray type;
  QByteArray bytes;
  if (!by_cid && url.path() == job->folder + QLatin1String("index.html")) {
    type =
        QByteArray(html::kBodyMimeType.data(), static_cast<qsizetype>(html::kBodyMimeType.size()));
    bytes = job->html;
  } else {
    const html::BodyPart* part =
        html::FindPart(job->parts, url.toString(QUrl::FullyEncoded).toStdString());
    if (part == nullptr) {
      request->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // Only the media type: the engine takes no parameters but a character set ("; name=..."
    // is common on attachments).
    type =
        QByteArray::fromStdString(part->mime_type.substr(0, part->mime_type.find(';'))).trimmed();
    bytes = QByteArray(reinterpret_cast<const char*>(part->bytes.data()),
                       static_cast<qsizetype>(part->bytes.size()));
  }
  auto* buffer = new QBuffer(request);  // lives exactly as long as the request
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  request->reply(type, buffer);
}

HtmlPdfRenderer::HtmlPdfRenderer(int documents_per_page)
    : documents_per_page_(documents_per_page) {}
HtmlPdfRenderer::~HtmlPdfRenderer() = default;

QByteArray HtmlPdfRenderer::Render(std::string_view html, std::span<const html::BodyPart> parts,
                                   const QPageLayout& layout,
                                   std::optional<std::chrono::milliseconds> timeout) {
  return Render(std::span(&html, 1), parts, layout, timeout);
}

QByteArray HtmlPdfRenderer::Render(std::span<const std::string_view> documents,
                                   std::span<const html::BodyPart> parts, const QPageLayout& layout,
                                   std::optional<std::chrono::milliseconds> timeout) {
  struct Outcome {
    bool done = false;
    QByteArray pdf;
    std::string error;
    QPointer<QEventLoop> loop;
  };
  const auto outcome = std::make_shared<Outcome>();
  Start(
      documents, parts, layout,
      [outcome](QByteArray pdf, std::string error) {
        outcome->done = true;
        outcome->pdf = std::move(pdf);
        outcome->error = std::move(error);
        if (outcome->loop) outcome->loop->quit();
      },
      timeout);
  if (!outcome->done) {
    QEventLoop loop;
    outcome->loop = &loop;
    // The user's clicks and keys are not taken while the printout is made, so no handler of
    // the window runs meanwhile; a request to close a window is, so that closing the window
    // ends the printout at once (the application quits, which ends this loop).
    const InputGate gate;
    loop.exec();
  }
  // Without an outcome the loop was ended from outside: the application is quitting. The
  // page is given up on now, its renderer with it.
  if (!outcome->done) engine_->CancelAll(QStringLiteral("the program is closing"));
  if (!outcome->done) Fail(QStringLiteral("the program is closing"));
  if (!outcome->error.empty()) throw Failure(kPrintOutFailure, outcome->error);
  return outcome->pdf;
}

// A printout of several documents under way: what is left to print and what is printed.
struct HtmlPdfRenderer::Chain {
  std::vector<std::string> later;  // the documents after the first, copied: kept until printed
  std::size_t next = 0;
  std::span<const html::BodyPart> parts;
  QPageLayout layout;
  Done done;
  std::optional<std::chrono::milliseconds> timeout;
  std::size_t parts_bytes = 0;
  int sheets = 0;
  QByteArray first;
  std::vector<std::string> more;
};

void HtmlPdfRenderer::Start(std::string_view html, std::span<const html::BodyPart> parts,
                            const QPageLayout& layout, Done done,
                            std::optional<std::chrono::milliseconds> timeout) {
  Start(std::span(&html, 1), parts, layout, std::move(done), timeout);
}

void HtmlPdfRenderer::Start(std::span<const std::string_view> documents,
                            std::span<const html::BodyPart> parts, const QPageLayout& layout,
                            Done done, std::optional<std::chrono::milliseconds> timeout) {
  std::size_t bytes = 0;
  for (const std::string_view document : documents)
    bytes += document.size();
  // What is refused before the engine sees it is told from the event loop, as every outcome is.
  const auto refuse = [&done](std::string error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done = std::move(done), error = std::move(error)] { done({}, error); },
        Qt::QueuedConnection);
  };
  if (bytes > kMaxPageBytes) {
    refuse("The message could not be printed: its page is " +
           std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB, more than the " +
           std::to_string(kMaxPageBytes >> 20) + " MB a page may be.");
    return;
  }
  // Paper whose margins leave no room makes the engine fail without a word: it would be told
  // only by the time limit.
  const QRect paper = layout.fullRectPoints();
  const QMargins margins = layout.marginsPoints();
  if (layout.isValid() && (paper.width() - margins.left() - margins.right() < 1 ||
                           paper.height() - margins.top() - margins.bottom() < 1)) {
    refuse(QStringLiteral("The message could not be printed: the paper's margins leave no room "
                          "to print on (%1 x %2 pt, margins of %3, %4, %5 and %6 pt).")
               .arg(paper.width())
               .arg(paper.height())
               .arg(margins.left())
               .arg(margins.top())
               .arg(margins.right())
               .arg(margins.bottom())
               .toStdString());
    return;
  }
  // The engine lays pages out in whole dots, where A4 is no whole number of them: each PDF is
  // put on exactly the paper of its layout, so that a queue takes it for that paper.
  done = [told = std::move(done), layout](QByteArray pdf, std::string error) {
    if (error.empty()) {
      try {
        pdf = qt::OnPaper(pdf, layout);
      } catch (const Failure& failure) {
        pdf.clear();
        error = failure.Description();
      }
    }
    told(std::move(pdf), std::move(error));
  };
  if (!engine_) engine_ = std::make_unique<Engine>(documents_per_page_);
  auto chain = std::make_shared<Chain>();
  if (documents.size() > 1) chain->later.assign(documents.begin() + 1, documents.end());
  chain->parts = parts;
  chain->layout = layout;
  chain->done = std::move(done);
  chain->timeout = timeout;
  for (const html::BodyPart& part : parts)
    chain->parts_bytes += part.bytes.size();
  // The first is laid out now, while the caller's text is at hand.
  Continue(chain, documents.empty() ? std::string_view() : documents.front());
}

void HtmlPdfRenderer::Continue(const std::shared_ptr<Chain>& chain,
                               std::optional<std::string_view> document) {
  if (!document) {
    Done done = std::move(chain->done);
    if (chain->more.empty()) {
      done(std::move(chain->first), {});
      return;
    }
    std::string joined;
    try {
      joined = pdf::AppendPages(
          std::string_view(chain->first.constData(), static_cast<std::size_t>(chain->first.size())),
          chain->more);
    } catch (const pdf::PdfError& error) {
      done({}, std::string("The message could not be printed: its parts could not be joined (") +
                   error.what() + ").");
      return;
    }
    done(QByteArray(joined.data(), static_cast<qsizetype>(joined.size())), {});
    return;
  }
  // Every document prints at least one sheet: one that starts with the limit reached would go
  // past it.
  if (chain->sheets >= page_limit_) {
    chain->done(
        {}, "The message could not be printed: " + PageLimitText(page_limit_).toStdString() + ".");
    return;
  }
  const std::chrono::milliseconds timeout =
      chain->timeout.value_or(TimeLimitFor(document->size() + chain->parts_bytes));
  engine_->Start(
      *document, chain->parts, chain->layout,
      [this, chain](QByteArray pdf, std::string error) {
        if (!error.empty()) {
          chain->done({}, std::move(error));
          return;
        }
        chain->sheets += PdfPageCount(pdf);
        if (chain->first.isEmpty()) {
          chain->first = std::move(pdf);
        } else {
          chain->more.emplace_back(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        }
        if (chain->next > 0) chain->later[chain->next - 1] = std::string();  // printed
        if (chain->next == chain->later.size()) {
          Continue(chain, std::nullopt);
        } else {
          Continue(chain, chain->later[chain->next++]);
        }
      },
      timeout, page_limit_, page_limit_ - chain->sheets, !chain->later.empty());
}

void HtmlPdfRenderer::SetTimeLimit(std::chrono::milliseconds per_megabyte) {
  time_limit_ = std::max(per_megabyte, std::chrono::milliseconds(1));
}

std::chrono::milliseconds HtmlPdfRenderer::TimeLimitFor(std::size_t bytes) const {
  constexpr std::size_t kMegabyte = 1 << 20;
  const auto megabytes =
      static_cast<std::chrono::milliseconds::rep>((bytes + kMegabyte - 1) / kMegabyte);
  return time_limit_ * std::max<std::chrono::milliseconds::rep>(megabytes, 1);
}

void HtmlPdfRenderer::SetPageLimit(int pages) {
  page_limit_ = std::max(pages, 1);
}

int PdfPageCount(const QByteArray& pdf) {
  // "/Type /Page" (or "/Type/Page") but not "/Pages".
  int pages = 0;
  for (const QByteArrayView marker :
       {QByteArrayView("/Type /Page"), QByteArrayView("/Type/Page")}) {
    for (qsizetype at = pdf.indexOf(marker); at >= 0;
         at = pdf.indexOf(marker, at + marker.size())) {
      const qsizetype after = at + marker.size();
      if (after >= pdf.size() || pdf[after] != 's') ++pages;
    }
  }
  return pages;
}

int HtmlPdfRenderer::PagesMade() const {
  return engine_ ? engine_->PagesMade() : 0;
}

}  // namespace qm::web
