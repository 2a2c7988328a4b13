#pragma once
// The "Audio Device" page: host API, input and output device and buffer size, with the
// open stream's latencies and sample rate. For the host API named "ASIO" it takes another
// form: one "ASIO device:" choice, the driver's control panel button and "Reset Device".

#include <string>

#include "standalone/host/audio_settings_dialog.h"

class AudioHost;
class wxButton;
class wxChoice;
class wxStaticText;
class wxBoxSizer;

namespace host {

class AudioDevicePage : public AudioOptionsPageInterface {
 public:
  static constexpr const char* kNoInputDevice = " - None - ";

  AudioDevicePage(tarnhost* engine, AudioSettingsDialog* dialog, wxWindowID id, const wxPoint& pos,
                  const wxSize& size, long style);
  ~AudioDevicePage() override;

  void selectHostApi(const std::string& name);
  void selectInputDevice(const std::string& name);
  void selectOutputDevice(const std::string& name);
  void selectBufferSize(AudioHost* audio);

  bool apply() override;
  void connectHandlers() override;
  void disconnectHandlers() override;

  void onDeviceType(wxCommandEvent& e);
  void onInputDevice(wxCommandEvent& e);
  void onOutputDevice(wxCommandEvent& e);
  void onBufferSize(wxCommandEvent& e);
  void onAsioControl(wxCommandEvent& e);
  void onResetDevice(wxCommandEvent& e);

  bool isAsioForm() const { return isAsio; }
  wxChoice* getDeviceTypeChoice() const { return deviceTypeChoice; }
  wxChoice* getInputDeviceChoice() const { return inputDeviceChoice; }
  wxChoice* getOutputDeviceChoice() const { return outputDeviceChoice; }
  wxChoice* getBufferSizeChoice() const { return bufferSizeChoice; }
  wxButton* getAsioButton() const { return asioButton; }
  wxButton* getResetButton() const { return resetButton; }
  wxStaticText* getOutputLabel() const { return outputLabel; }
  wxStaticText* getInputLabel() const { return inputLabel; }
  wxStaticText* getBufferLabel() const { return bufferLabel; }
  wxStaticText* getAsioLabel() const { return asioLabel; }
  // The four texts, top to bottom: input, output and buffer latency, sample rate.
  std::string statusText(int row) const;

 private:
  void showStreamTexts();
  void showUnknownTexts(bool input, bool output, bool buffer, bool rate);
  void setFormShown();

  wxChoice* deviceTypeChoice = nullptr;
  wxChoice* outputDeviceChoice = nullptr;
  wxChoice* inputDeviceChoice = nullptr;
  wxChoice* bufferSizeChoice = nullptr;
  wxButton* asioButton = nullptr;
  wxButton* resetButton = nullptr;
  bool isAsio = false;
  wxBoxSizer* sizer = nullptr;
  wxStaticText* outputLatencyText = nullptr;
  wxStaticText* bufferLatencyText = nullptr;
  wxStaticText* sampleRateText = nullptr;
  wxStaticText* inputLatencyText = nullptr;
  wxStaticText* inputLabel = nullptr;
  wxStaticText* outputLabel = nullptr;
  wxStaticText* deviceTypeLabel = nullptr;
  wxStaticText* bufferLabel = nullptr;
  wxStaticText* asioLabel = nullptr;
  wxBoxSizer* inputRow = nullptr;
  wxBoxSizer* bufferRow = nullptr;
  wxBoxSizer* asioRow = nullptr;
};

}  // namespace host
