// One WebEngine profile (off the record, scripts off, our schemes only) and pages that load
// each document from memory and print it, one document per page at a time. A page that fails
// is dropped with its renderer process; one that succeeds serves the next document.
#include "adapters/web/HtmlPdfRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "converter/MessageBody.h"
#include "platform/Failure.h"
#include "text/AsciiCase.h"

namespace qm::web {

namespace {

// The automation runtime's number for a call the object could not carry out: a printout that
// cannot be made fails like any other PrintOut.
constexpr long kPrintOutFailure = -2147467259;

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
  out.reserve(static_cast<qsizetype>(html.size() + kContentSecurityPolicy.size() + 1024));
  out.append(html.data(), static_cast<qsizetype>(at));
  out.append(kContentSecurityPolicy.data(), static_cast<qsizetype>(kContentSecurityPolicy.size()));
  AppendWithoutMeta(out, html.substr(at));
  return out;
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

 protected:
  bool acceptNavigationRequest(const QUrl&, NavigationType, bool is_main_frame) override {
    return is_main_frame;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}

 private:
  QString host_;
};

}  // namespace

class HtmlPdfRenderer::Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Start(std::string_view html, std::span<const html::BodyPart> parts,
             const QPageLayout& layout, Done done, std::chrono::milliseconds timeout);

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
  // Ends the slot's document with its PDF or the reason there is none, and tells its caller.
  void Finish(Slot& slot, QByteArray pdf, QString error);

  // Destroyed from the bottom up: the pages before the profile before what it uses.
  PartHandler handler_{*this};
  LocalOnly interceptor_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::unique_ptr<RenderPage>> dropped_;
  int finishing_ = 0;
  int next_page_ = 0;
  int next_job_ = 0;
};

HtmlPdfRenderer::Engine::Engine() {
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
}

HtmlPdfRenderer::Engine::~Engine() {
  // Callers are not told of documents still under way: they are going too.
  for (const std::unique_ptr<Slot>& slot : slots_) {
    QObject::disconnect(slot->ended);
    QObject::disconnect(slot->loaded);
    slot->timer.stop();
  }
  slots_.clear();
  dropped_.clear();
}

void HtmlPdfRenderer::Engine::Start(std::string_view html, std::span<const html::BodyPart> parts,
                                    const QPageLayout& layout, Done done,
                                    std::chrono::milliseconds timeout) {
  // Not from inside Finish: that may run inside a signal of a page dropped there.
  if (finishing_ == 0) dropped_.clear();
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
  }
  slot->job = Job{ServedPage(html), parts, QStringLiteral("/%1/").arg(++next_job_)};
  slot->done = std::move(done);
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
  slot->loaded = QObject::connect(
      page, &QWebEnginePage::loadFinished, page, [this, slot, page, layout](bool ok) {
        if (!slot->job) return;
        if (!ok) {
          Finish(*slot, {}, QStringLiteral("its page could not be loaded"));
          return;
        }
        // The printout may come after its document was given up on: it holds the token weakly.
        page->printToPdf(
            [this, slot, weak = std::weak_ptr<int>(slot->token)](const QByteArray& pdf) {
              if (weak.expired()) return;
              Finish(*slot, pdf, pdf.isEmpty() ? QStringLiteral("no PDF was produced") : QString());
            },
            layout);
      });
  slot->timer.start(timeout);
  page->load(url);
}

void HtmlPdfRenderer::Engine::Finish(Slot& slot, QByteArray pdf, QString error) {
  if (!slot.job) return;
  QObject::disconnect(slot.ended);
  QObject::disconnect(slot.loaded);
  slot.timer.stop();
  slot.job.reset();
  slot.token.reset();
  if (!error.isEmpty() && slot.page) {
    // A page that failed may still be busy in its renderer: it goes, and the process with it,
    // once no signal of its own is being delivered (at the next start, or with the engine).
    slot.page->triggerAction(QWebEnginePage::Stop);
    dropped_.push_back(std::move(slot.page));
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

HtmlPdfRenderer::HtmlPdfRenderer() = default;
HtmlPdfRenderer::~HtmlPdfRenderer() = default;

QByteArray HtmlPdfRenderer::Render(std::string_view html, std::span<const html::BodyPart> parts,
                                   const QPageLayout& layout, std::chrono::milliseconds timeout) {
  struct Outcome {
    bool done = false;
    QByteArray pdf;
    std::string error;
    QPointer<QEventLoop> loop;
  };
  const auto outcome = std::make_shared<Outcome>();
  Start(
      html, parts, layout,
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
    // The user's input (a click, closing the window) waits until the printout is made, so no
    // handler of the window runs meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // Without an outcome the loop was ended from outside: the application is quitting.
  if (!outcome->done) Fail(QStringLiteral("the program is closing"));
  if (!outcome->error.empty()) throw Failure(kPrintOutFailure, outcome->error);
  return outcome->pdf;
}

void HtmlPdfRenderer::Start(std::string_view html, std::span<const html::BodyPart> parts,
                            const QPageLayout& layout, Done done,
                            std::chrono::milliseconds timeout) {
  if (!engine_) engine_ = std::make_unique<Engine>();
  engine_->Start(html, parts, layout, std::move(done), timeout);
}

}  // namespace qm::web
