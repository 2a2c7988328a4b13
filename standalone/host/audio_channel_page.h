#pragma once
// The two routing pages of the audio settings dialog: "In Channels" picks the device
// input channels that feed the plug-in chain (a stereo pair, or one channel for both
// sides); "Out Channels" picks, for each engine output, the device output channel that
// carries it. Their lists follow the devices selected on the device page.

#include <string>
#include <vector>

#include "standalone/host/audio_settings_dialog.h"

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxBoxSizer;

namespace host {

class AudioInputPage : public AudioOptionsPageInterface {
 public:
  AudioInputPage(tarnhost* engine, AudioSettingsDialog* dialog, wxWindowID id, const wxPoint& pos,
                 const wxSize& size, long style);
  ~AudioInputPage() override;

  void refreshChannels(const std::string& device, bool keep);
  bool apply() override;
  void connectHandlers() override;
  void disconnectHandlers() override;

  void onStereo(wxCommandEvent& e);
  void onLeftChannel(wxCommandEvent& e);
  void onRightChannel(wxCommandEvent& e);

  wxCheckBox* getStereoCheck() const { return stereoCheck; }
  wxChoice* getLeftChoice() const { return leftChoice; }
  wxChoice* getRightChoice() const { return rightChoice; }
  wxStaticText* getLeftLabel() const { return leftLabel; }
  wxStaticText* getRightLabel() const { return rightLabel; }

 private:
  void fill(const std::vector<std::string>& names);
  void save();
  void showMono();

  wxCheckBox* stereoCheck = nullptr;
  wxChoice* leftChoice = nullptr;
  wxChoice* rightChoice = nullptr;
  wxStaticText* leftLabel = nullptr;
  wxStaticText* rightLabel = nullptr;
  int savedLeft = -1;
  int savedRight = -1;
  wxBoxSizer* sizer = nullptr;
};

class AudioOutputPage : public AudioOptionsPageInterface {
 public:
  // One row per engine output (`outputCount` < 0: the engine's count; tests give others).
  AudioOutputPage(tarnhost* engine, AudioSettingsDialog* dialog, wxWindowID id, const wxPoint& pos,
                  const wxSize& size, long style, int outputCount = -1);
  ~AudioOutputPage() override;

  void refreshChannels(const std::string& device, bool keep);
  bool apply() override;
  void connectHandlers() override;
  void disconnectHandlers() override;

  void onMultiOut(wxCommandEvent& e);
  void onOutputChannel(wxCommandEvent& e);

  wxCheckBox* getMultiOutCheck() const { return multiOutCheck; }
  wxChoice* getChannelChoice(int i) const { return channelChoices[static_cast<size_t>(i)]; }
  wxStaticText* getChannelLabel(int i) const { return channelLabels[static_cast<size_t>(i)]; }
  int rowCount() const { return static_cast<int>(channelChoices.size()); }

 private:
  static int defaultChannel(int row) { return row & 1; }
  void enablePairs(bool on);

  wxCheckBox* multiOutCheck = nullptr;
  std::vector<wxChoice*> channelChoices;
  std::vector<wxStaticText*> channelLabels;
  std::vector<int> savedChannels;
  wxBoxSizer* sizer = nullptr;
};

}  // namespace host
