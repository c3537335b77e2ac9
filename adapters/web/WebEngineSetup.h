// What a program that renders with Qt WebEngine sets up around its application object:
//   qm::web::PrepareWebEngine();          before the QApplication is made
//   QApplication application(argc, argv);
//   qm::web::HtmlPdfRenderer renderer;    after it, so that it goes first (it starts lazily)
#pragma once

namespace qm::web {

// Registers the renderer's URL schemes, shares OpenGL contexts as WebEngine requires, and
// keeps the engine's routine start-up chatter off standard error. Call once, before the
// application object exists.
void PrepareWebEngine();

}  // namespace qm::web
