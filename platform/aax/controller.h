#pragma once
// What the host offers an effect instance: its stem formats, sample rate and latency
// (the controller), and the automation its parameters post their gestures to.

#include <cstdint>

#include "platform/aax/aax_types.h"

class AAX_IAutomationDelegate {
 public:
  virtual ~AAX_IAutomationDelegate() = default;
  // A new normalized value the host is asked to take (it answers with an update).
  virtual AAX_Result PostSetValueRequest(const char* parameterId, double normalizedValue) = 0;
  virtual AAX_Result PostTouchRequest(const char* parameterId) = 0;
  virtual AAX_Result PostReleaseRequest(const char* parameterId) = 0;
};

class AAX_IController {
 public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetInputStemFormat(int32_t* format) const = 0;
  virtual AAX_Result GetOutputStemFormat(int32_t* format) const = 0;
  virtual AAX_Result GetSampleRate(double* rate) const = 0;
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  // None when the host automates nothing.
  virtual AAX_IAutomationDelegate* GetAutomationDelegate() = 0;
};
