// The schemes, the application attribute and the message filter the renderer needs.
#include "adapters/web/WebEngineSetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QWebEngineUrlScheme>

#include "adapters/web/HtmlPdfRenderer.h"

namespace qm::web {

namespace {

QtMessageHandler previous_handler = nullptr;

// What the engine says on every start without a GPU or with the sandbox off: nothing a user
// can act on. Everything else goes on to the previous handler.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const char* const kRoutine[] = {
      "Sandboxing disabled by user.",
      "WebEngineContext used before QtWebEngineCore::initialize()",
      "No suitable graphics backend found",
  };
  for (const char* routine : kRoutine)
    if (message.contains(QLatin1String(routine))) return;
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

void PrepareWebEngine() {
  // The page and its parts are served from memory under a scheme of our own; a message's
  // "cid:" references are a scheme too, so they load unchanged.
  QWebEngineUrlScheme page(HtmlPdfRenderer::kPageScheme);
  page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  page.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(page);
  QWebEngineUrlScheme cid(HtmlPdfRenderer::kCidScheme);
  cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  cid.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(cid);

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  previous_handler = qInstallMessageHandler(QuietHandler);
}

}  // namespace qm::web
