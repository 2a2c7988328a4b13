/*
 * Runs the plug-in and its editor for one RTAS view. The constructor makes the plug-in through the
 * factory in use, becomes its emulated host and registers a window class that the module's live
 * views share. Open then creates a child window inside the host's window, placed by the rectangle
 * that GetRect stored, and opens the editor in it. Host calls go down to the plug-in and its
 * editor, while the plug-in's own requests come back through the hooks at the end and go on to
 * process_.
 */
#include "wrappers/rtas/template_custom_ui.h"

#include <algorithm>
#include <cmath>

#include "shell/support/trace_log.h"

using namespace rtas::sys;

namespace {

// Traces print handles and addresses as the 32-bit numbers they were.
int asInt(uintptr_t v) { return static_cast<int>(static_cast<uint32_t>(v)); }
int asInt(const void* p) { return asInt(reinterpret_cast<uintptr_t>(p)); }

// One per module, as the system's class record is.
struct ViewClass {
  // record.className points into this string, so it must not change while the record is in use.
  std::u16string name;
  WindowClassRecord record;
  ClassAtom atom = 0;
};
ViewClass windowClass;
// The first view resets windowClass and the last one unregisters it. The count is a plain
// variable, so views are to be made and destroyed one at a time.
int liveCustomViews = 0;
ModuleHandle processModule = 0;

constexpr uint32_t kBlackBrush = 0x000000;

}  // namespace

// Spreads 0 to 1 over the whole signed 32-bit range: 0 gives -2147483648, 0.5 gives 0 and 1 gives
// 2147483647.
int32_t vstValueToControl(float value) {
  // NaN is replaced first because clamp would let it through, and converting it to an integer is
  // undefined.
  double x = std::isnan(value) ? 0.0 : std::clamp(static_cast<double>(value), 0.0, 1.0);
  return static_cast<int32_t>(std::floor(x * 4294967295.0 - 2147483648.0 + 0.5));
}

float controlToVstValue(int32_t value) {
  // A float keeps 24 significant bits, so large values are rounded: 2147483647 becomes 2147483648,
  // which still ends up as 1.0 in the final conversion.
  const float v = static_cast<float>(value);
  return static_cast<float>((static_cast<double>(v) + 2147483648.0) / 4294967295.0);
}

// Puts the editor at the bottom of the client area and centres it. A 600 by 400 editor in an 800
// by 500 client at the origin gets a vertical offset of 100, x 100, y 100 and height 400. A client
// only 300 high gives an offset of -100, so the top is cut off.
ChildPlacement placeEditorWindow(const ERect& editor, const ClientRect& client) {
  ChildPlacement p{};
  const int32_t h = editor.bottom - editor.top;
  const int32_t w = editor.right - editor.left;
  p.verticalOffset = client.bottom - client.top - h;
  p.y = client.top + p.verticalOffset;
  p.height = client.bottom - p.verticalOffset;
  p.parentWidth = client.right - client.left;
  p.x = w == p.parentWidth ? editor.left : (p.parentWidth - w) / 2;
  p.width = w;
  return p;
}

// To be set before a view is made: the constructor copies the handle, and the window class is
// registered with that copy.
void CTemplateCustomUI::setModuleHandle(ModuleHandle handle) {
  debugTrace("set_hInstance %d %d\n", asInt(handle), asInt(processModule));
  processModule = handle;
  debugTrace("s2et_hInstance %d %d\n", asInt(handle), asInt(processModule));
}

ModuleHandle CTemplateCustomUI::moduleHandle() { return processModule; }
std::u16string CTemplateCustomUI::registeredClassName() { return windowClass.atom ? windowClass.name : std::u16string(); }
int CTemplateCustomUI::liveViews() { return liveCustomViews; }

CTemplateCustomUI::CTemplateCustomUI(int32_t outputs, int32_t creationFlag, ITemplateProcess* process)
    : hostOutputs_(outputs), creationFlag_(creationFlag), process_(process) {
  debugTrace("CTemplateCustumUI hInstance %d\n", asInt(processModule));
  module_ = processModule;
  if (liveCustomViews++ == 0) windowClass = ViewClass{};
  // The plug-in asks for the host's identity while it is being made.
  becomeCurrentOwner();
  plugin_ = wrappers::wrappedPluginFactory()(&wrappers::emulatedHostCallback);
  // From here on requests find this view through the effect itself. A factory may return none,
  // which is why the methods below test plugin_.
  if (plugin_) adopt(plugin_->effect());
  debugTrace("CTempalteCustomUI this %d %d m_process %d\n", asInt(this), asInt(plugin_.get()), asInt(process_));
  try {
    RegisterWindowClass();
  } catch (...) {
    // The destructor does not run for a view that failed to be made.
    if (plugin_) plugin_->close();
    plugin_.reset();
    release(nullptr);
    --liveCustomViews;
    throw;
  }
  debugTrace("2CTemplateCustumUI hInstance %d\n", asInt(module_));
}

CTemplateCustomUI::~CTemplateCustomUI() {
  debugTrace("~CTemplateCustumUI\n");
  // A view destroyed while shown takes its window along, or the class could not go.
  if (child_) Close();
  if (plugin_) {
    // Closed after the window, since Close still calls the editor, and inside this destructor,
    // where requests the plug-in makes while closing still reach this class's hooks.
    plugin_->close();
    plugin_.reset();
  }
  // The effect deleted itself in close(), so its link field can no longer be touched; null limits
  // this to giving up the current-owner slot.
  release(nullptr);
  parent_ = 0;
  child_ = 0;
  if (--liveCustomViews == 0 && windowClass.atom) {
    // Uses the instance the class was registered with, since processModule may have been changed
    // since.
    unregisterWindowClass(windowClass.name.c_str(), windowClass.record.instance);
    windowClass = ViewClass{};
  }
  debugTrace("~CTemplateCustumUI END\n");
}

AEffect* CTemplateCustomUI::getAeffect() { return plugin_ ? plugin_->effect() : nullptr; }

// The first view with a plug-in registers the class and later ones copy its atom. Without a
// plug-in there is no id to build the name from, so the answer is false.
bool CTemplateCustomUI::RegisterWindowClass() {
  if (windowClass.atom) {
    atom_ = windowClass.atom;
    return true;
  }
  AEffect* fx = getAeffect();
  if (!fx) return false;
  // "QNRW" and the four bytes of the plug-in's unique id in memory order.
  std::u16string name = u"QNRW";
  // On a little-endian machine the id 0x566C6F72 is stored as 72 6F 6C 56, which makes the name
  // QNRWrolV.
  const auto* id = reinterpret_cast<const uint8_t*>(&fx->uniqueID);
  for (int i = 0; i < 4; ++i) name.push_back(static_cast<char16_t>(id[i]));
  windowClass.name = name;
  WindowClassRecord& r = windowClass.record;
  r = WindowClassRecord{};
  r.size = kWindowClassRecordSize;
  r.style = kClassHorizontalRedraw | kClassVerticalRedraw;
  r.procedure = nullptr;
  r.instance = module_;
  r.icon = kDefaultApplicationIcon;
  r.cursor = kArrowCursor;
  r.menu = nullptr;
  r.background = kBlackBrush;
  r.className = windowClass.name.c_str();
  ClassAtom atom = registerWindowClass(r);
  if (!atom) {
    const uint32_t error = lastError();
    // An existing class counts as success. Any other error leaves the atom at 0, so a later view
    // tries again.
    if (error != kErrorClassAlreadyExists) {
      windowClass.name.clear();
      throw RtasSystemError{error};
    }
    // Windows are created and the class is removed by name, so 1 merely marks the class as
    // registered.
    atom = 1;  // another copy of this module's code registered it
  }
  windowClass.atom = atom;
  atom_ = atom;
  return true;
}

bool CTemplateCustomUI::Open(NativeWindow parent) {
  debugTrace("CTemplateCustumUI::Open WP %d\n", asInt(parent));
  parent_ = parent;
  // A missing parent is answered with false, whereas a window that cannot be created throws.
  if (!parent) return false;
  debugTrace("1CTemplateCustumUI::Open WP %d\n", asInt(parent));
  ClientRect client;
  getClientRect(parent, &client);
  debugTrace("C2TemplateCustumUI::Open CLient %d %d %d %d\n", client.left, client.top, client.right, client.bottom);
  // rect_ comes from GetRect, so the host has to ask for the rectangle before it opens the view.
  const ChildPlacement p = placeEditorWindow(rect_, client);
  verticalOffset_ = p.verticalOffset;
  parentWidth_ = p.parentWidth;
  debugTrace("C25TemplateCustumUI::Open %d %d %d %d %d %s\n", p.x, p.y, p.width, p.height, p.verticalOffset,
             "TemplateCustomUI");
  child_ = createChildWindow(windowClass.name.c_str(), windowClass.record.instance, "TemplateCustomUI", parent, p.x,
                             p.y, p.width, p.height, true);
  debugTrace("CT3emplateCustumUI::Open WP %d\n", asInt(child_));
  if (!child_) {
    // Read before the trace, which could replace the system's last error.
    const uint32_t error = lastError();
    debugTrace("CTe4mplateCustumUI::Open WP %d\n", asInt(parent));
    parent_ = 0;
    module_ = 0;
    throw RtasSystemError{error};
  }
  showWindow(child_);
  invalidateWindow(child_, false);
  updateWindow(child_);
  debugTrace("CTem5plateCustumUI::Open WP %d\n", asInt(child_));
  AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr;
  debugTrace("CTemp6lateCustumUI::Open WP %d\n", asInt(editor));
  // The editor gets the child window, not the host's, so it can open only once that window exists.
  if (editor) editor->open(reinterpret_cast<void*>(child_));
  debugTrace("CTempl7ateCustumUI::Open WP %d\n", asInt(child_));
  debugTrace("CTempla8teCustumUI::Open WP %d\n", asInt(child_));
  debugTrace("CTemplat9eCustumUI::Open WP %d\n", asInt(child_));
  return true;
}

bool CTemplateCustomUI::Close() {
  debugTrace("CTemplateCustumUI::Close\n");
  // A second Close, or one without an open window, changes nothing.
  if (!child_) return false;
  // The editor closes first; otherwise it would be left holding the handle of a destroyed window.
  if (AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr) editor->close();
  const bool destroyed = destroyWindow(child_);
  child_ = 0;
  return destroyed;
}

void CTemplateCustomUI::UpdateGraphicsControl(int32_t control, int32_t value) {
  debugTrace("CTemplateCustumUI::UpdateGraphicsControl %d %d\n", control, value);
  AEffect* fx = getAeffect();
  // Without a process the index is -1, which the range test below rejects.
  const int32_t index = process_ ? process_->ControlToVstParam(control) : -1;
  // Only the plug-in's own parameters have a control in the editor.
  if (fx && index >= 0 && index < fx->numParams) plugin_->editorSetParameter(index, controlToVstValue(value));
}

void CTemplateCustomUI::EditorIdle() {
  if (AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr) editor->idle();
}

void CTemplateCustomUI::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  debugTrace("CTemplatCustumUI::Draw %d %d %d %d\n", left, top, right, bottom);
  // ERect runs top, left, bottom, right, unlike the arguments, and holds 16-bit values.
  ERect area{static_cast<VstInt16>(top), static_cast<VstInt16>(left), static_cast<VstInt16>(bottom),
             static_cast<VstInt16>(right)};
  if (plugin_) plugin_->editorDraw(&area);
}

void CTemplateCustomUI::GetRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) {
  AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr;
  ERect* r = nullptr;
  // With no editor or rectangle, the caller's four values and rect_ stay as they were.
  if (!editor || !editor->getRect(&r) || !r) return;
  rect_ = *r;
  *left = rect_.left;
  *top = rect_.top;
  *right = rect_.right;
  *bottom = rect_.bottom;
}

// Keeps only the size and writes it through the pointer the editor hands out: left 10, top 20,
// right 610, bottom 420 becomes 600 by 400 at the origin. rect_ follows at the next GetRect.
void CTemplateCustomUI::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const int32_t width = right - left, height = bottom - top;
  debugTrace("SetRect %d %d\n", width, height);
  AEffEditor* editor = plugin_ ? plugin_->editor() : nullptr;
  ERect* r = nullptr;
  if (!editor || !editor->getRect(&r) || !r) return;
  *r = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
}

int32_t CTemplateCustomUI::HandleMidi(int32_t status, int32_t /*channel*/, int32_t data1, int32_t data2,
                                      int32_t frameOffset) {
  if (plugin_) plugin_->midiEvent(status, data1, data2, frameOffset);
  return 1;
}

void CTemplateCustomUI::FileDrop(int32_t x, int32_t y, intptr_t item1, intptr_t item2, intptr_t item3,
                                 intptr_t item4) {
  if (plugin_) plugin_->fileDrop(x, y, item1, item2, item3, item4);
}

bool CTemplateCustomUI::DataDrop(int32_t x, int32_t y, const void* data) {
  return plugin_ && plugin_->dataDrop(x, y, data);
}

// ---------------------------------------------------------------------------- emulated host

void CTemplateCustomUI::automate(VstInt32 index, float value) {
  // Both the index and the value are translated to the host's terms; a parameter at 0.5 is sent as
  // 0.
  process_->SetControlValue(process_->VstParamToControl(index), vstValueToControl(value));
}

void CTemplateCustomUI::beginEdit(VstInt32 index) { process_->ProcessTouchControl(process_->VstParamToControl(index)); }

void CTemplateCustomUI::endEdit(VstInt32 index) { process_->ProcessReleaseControl(process_->VstParamToControl(index)); }

void CTemplateCustomUI::masterIdle() {
  process_->MasterIdle();
  debugTrace("QNRW AMC MasterIdle\n");
}

// The record is a member so that the returned pointer outlasts the call; the next request
// overwrites it.
VstTimeInfo* CTemplateCustomUI::timeInfo(VstInt32 requestFlags) {
  process_->GetTimeInfo(requestFlags, &timeInfo_);
  return &timeInfo_;
}

void CTemplateCustomUI::sendEvents(VstEvents* events) {
  debugTrace("AudioMaster send Events\n");
  process_->SendVstEvents(events);
}

VstIntPtr CTemplateCustomUI::sizeWindow(VstInt32 width, VstInt32 height) {
  debugTrace("CustumUI audioMasterSizeWindow %d %d\n", width, height);
  return process_->Resize(width, height);
}

// Asked while the plug-in is being made, so hostOutputs_ and creationFlag_ have to be set in the
// initialiser list, before the constructor body runs.
const char* CTemplateCustomUI::vendorString() { return hostOutputs_ == 2 ? "emagic" : "DigiDesign"; }

const char* CTemplateCustomUI::productString() {
  // The creation flag matters only with exactly two outputs.
  if (hostOutputs_ != 2) return "ProTools";
  return creationFlag_ ? "logicmixdown" : "logic";
}
