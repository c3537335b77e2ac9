// The skin engine on Qt: the skin file is a Qt style sheet, loaded from its path and applied
// to a window identified by its handle.
#pragma once

#include <QString>

#include "platform/Platform.h"

namespace qm::qt {

class QtSkinEngine : public SkinEngine {
 public:
  void LoadSkin(const std::string& path, const std::string& ini) override;
  long ApplyOptions() override { return apply_options_; }
  void SetApplyOptions(long options) override { apply_options_ = options; }
  void SetSwitch(int, bool) override {}
  void ApplyWindow(WindowHandle window) override;

  const QString& StyleSheet() const { return style_sheet_; }

 private:
  QString style_sheet_;
  long apply_options_ = 0;
};

}  // namespace qm::qt
