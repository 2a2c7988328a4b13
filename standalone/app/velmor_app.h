#pragma once
// The product program: the generic standalone application with the product's names,
// preferences key and main frame.

#include "standalone/host/host_app.h"

namespace velmor {

class VelmorApp : public host::HostApp {
 public:
  bool OnInit() override;
  void CreateFrame() override;
  std::string getPrefsKey() override;

 private:
  wxDECLARE_DYNAMIC_CLASS(VelmorApp);
};

}  // namespace velmor
