/*
 * Sets the product's names, version texts and preferences key before the generic start-up runs,
 * then makes the main frame and has it initialise before the application adopts it.
 */
#include "standalone/app/velmor_app.h"

#include "standalone/app/velmor_frame.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/host_globals.h"

namespace velmor {

wxIMPLEMENT_DYNAMIC_CLASS(VelmorApp, host::HostApp);

bool VelmorApp::OnInit() {
  prefsKey = getPrefsKey();
  host::projectSuffix() = "vnmp";
  host::displayName() = "Velmor";
  host::hostVersionText() = "2.1.4";
  host::hostBuildText() = "20885";
  const bool started = HostApp::OnInit();
  // The metronome clicks whenever it is on, not only while the transport plays.
  if (started && host) host->setOnlyWhilePlaying(false);
  return started;
}

void VelmorApp::CreateFrame() {
  auto* made = new VelmorFrame(wxString::FromUTF8(host::displayName()), host);
  made->InitFrame();
  adoptFrame(made);
  // InitFrame can end early with no slot filled, for example without a plug-in instance.
  if (frame) made->setUpFirstEffect();
}

std::string VelmorApp::getPrefsKey() { return "SOFTWARE/Harbeck/Velmor/Host64"; }

}  // namespace velmor
