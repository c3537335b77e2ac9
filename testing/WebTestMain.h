// The one renderer of a test program that renders: its main() starts the application around
// it, and every test uses it, so the engine starts once per program.
#pragma once

#include "adapters/web/HtmlPdfRenderer.h"

namespace qm::testing {

web::HtmlPdfRenderer& SharedRenderer();

}  // namespace qm::testing
