#pragma once
// The two interfaces between the generic VST-in-RTAS process and its custom view (the
// object that owns the plug-in): what the view and its host callback ask of the
// process, and what the process asks of the view. Operations in table order.

#include <cstdint>

#include "platform/rtas/rtas_types.h"
#include "platform/vst/aeffect.h"

class ITemplateProcess {
 public:
  virtual ~ITemplateProcess() = default;
  // An automation write from the plug-in side.
  virtual ComponentResult SetControlValue(int32_t control, int32_t value) = 0;
  virtual ComponentResult GetControlValue(int32_t control, int32_t* value) = 0;
  virtual ComponentResult GetControlDefaultValue(int32_t control, int32_t* value) = 0;
  virtual ComponentResult ProcessTouchControl(int32_t control) = 0;
  virtual ComponentResult ProcessReleaseControl(int32_t control) = 0;
  // One idle pass of the library for the process, and the DAE's global idle.
  virtual void MasterIdle() = 0;
  virtual rtas::sys::ModuleHandle ModuleHandleQuery() = 0;
  virtual rtas::sys::ModuleHandle GetModuleHandle() = 0;
  virtual void SetModuleHandle(rtas::sys::ModuleHandle handle) = 0;
  // Installs the process as a DAE idle client once.
  virtual void InstallIdleClient() = 0;
  virtual int32_t Resize(int32_t width, int32_t height) = 0;
  // 0 without a transport reader (the record untouched).
  virtual int32_t GetTimeInfo(VstInt32 requestFlags, VstTimeInfo* record) = 0;
  virtual void SendVstEvents(VstEvents* events) = 0;
  virtual int32_t VstParamToControl(int32_t index) = 0;
  virtual int32_t ControlToVstParam(int32_t control) = 0;
};

class ITemplateCustomUI {
 public:
  virtual ~ITemplateCustomUI() = default;
  virtual AEffect* getAeffect() = 0;
  virtual bool RegisterWindowClass() = 0;
  virtual bool Open(rtas::sys::NativeWindow parent) = 0;
  virtual bool Close() = 0;
  virtual void UpdateGraphicsControl(int32_t control, int32_t value) = 0;
  virtual void EditorIdle() = 0;
  virtual void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // Leaves the outputs alone when the editor gives no rectangle.
  virtual void GetRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) = 0;
  virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual int32_t HandleMidi(int32_t status, int32_t channel, int32_t data1, int32_t data2, int32_t frameOffset) = 0;
  virtual void FileDrop(int32_t x, int32_t y, intptr_t item1, intptr_t item2, intptr_t item3, intptr_t item4) = 0;
  virtual bool DataDrop(int32_t x, int32_t y, const void* data) = 0;
  virtual void SetControlHighlight(int32_t /*control*/, bool /*highlighted*/, int32_t /*color*/) {}
  virtual void ChooseControl(int16_t /*h*/, int16_t /*v*/, int32_t* /*control*/) {}
};

// Control values: the library's controls hold 32-bit integers over the full range. A
// plug-in value is clamped to 0 .. 1 first (a NaN counts as 0).
int32_t vstValueToControl(float value);
float controlToVstValue(int32_t value);
