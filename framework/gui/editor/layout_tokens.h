/*
 * TokenLayout owns a list of tokens, each of which carries its own position, size and line number
 * and draws itself through a virtual call. LayoutScrollComponent holds one TokenLayout and a
 * scroll offset, with a private timer base behind timerCallback. AutoHideManager is independent of
 * both: JUCE's mouse callbacks lead to moved or pressed, and fire switches to the opposite of the
 * shown flag. It keeps two triggers, one for use while hidden and one while shown, and trigger()
 * picks between them.
 */
#pragma once
// Rich text made of text runs (and inline images) broken into justified lines, a
// component that rolls such a text upwards like credits, and a mouse listener that
// shows and hides a set of components on presses or on the mouse entering areas.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <vector>

#include "framework/gui/resources/scaled_image.h"

namespace rk {

// The virtual destructor is required because the OwnedArray in TokenLayout deletes text and image
// tokens through a LayoutToken pointer.
class LayoutToken {
 public:
  explicit LayoutToken(bool whitespace) : isWhitespace(whitespace) {}
  virtual ~LayoutToken() = default;
  virtual void draw(juce::Graphics& g, int originX, int originY) = 0;

  juce::int32 x = 0, y = 0;
  juce::int32 width = 0, height = 0;
  juce::int32 line = 0;
  juce::int32 lineHeight = 0;
  // May hang over the right edge and never forces a break before itself; not drawn.
  bool isWhitespace;
  bool breakAfter = false;
};

class TextLayoutToken : public LayoutToken {
 public:
  // Only the content is stored here; width and height keep their initial 0, so a new token has no
  // size until something measures it.
  TextLayoutToken(bool whitespace, const juce::String& t, const juce::Font& f, juce::Colour c, bool centre)
      : LayoutToken(whitespace), text(t), font(f), colour(c), centreVertically(centre ? 1 : 0) {}
  void draw(juce::Graphics& g, int originX, int originY) override;

  juce::String text;
  juce::Font font;
  juce::Colour colour;
  int centreVertically;
};

class ImageLayoutToken : public LayoutToken {
 public:
  explicit ImageLayoutToken(const ScaledImage& picture);
  void draw(juce::Graphics& g, int originX, int originY) override;

  ScaledImage image;
};

class TokenLayout {
 public:
  void clear();
  void addText(const juce::String& text, const juce::Font& font, juce::Colour colour, bool centreVertically);
  void setText(const juce::String& text, const juce::Font& font, juce::Colour colour, bool centreVertically);
  // Appending leaves numLines and layoutWidth alone, so their getters still report the earlier
  // values afterwards.
  void addImage(const ScaledImage& image) { tokens.add(new ImageLayoutToken(image)); }
  // Takes ownership.
  void addToken(LayoutToken* token) { tokens.add(token); }

  // With fit, narrower widths are tried so that the last line is about as long as the
  // one before it.
  void layout(int width, juce::Justification justification, bool fit);

  int getLayoutWidth() const { return layoutWidth; }
  int getNumLines() const { return numLines; }
  int getHeight() const;
  int getWidth() const;
  int getLineWidth(int line) const;
  int getNumTokens() const { return tokens.size(); }
  // OwnedArray returns nullptr for an index outside the list. The token stays owned by the layout,
  // so callers must not delete it.
  const LayoutToken* getToken(int index) const { return tokens[index]; }

  void draw(juce::Graphics& g, int x, int y);
  void drawWithin(juce::Graphics& g, int x, int y, int w, int h, juce::Justification justification);

 private:
  void layoutLines(int width, juce::Justification justification);

  juce::OwnedArray<LayoutToken> tokens;
  juce::int32 numLines = 0;
  // The initial -1 keeps a fresh object distinguishable from one with a real width of 0.
  juce::int32 layoutWidth = -1;
};

// Inheriting Timer privately stops outside code from starting or stopping the timer itself, while
// the public timerCallback still lets a single step be made by hand.
class LayoutScrollComponent : public juce::Component, private juce::Timer {
 public:
  LayoutScrollComponent(const juce::String& componentName, juce::Justification justification);

  void paint(juce::Graphics& g) override;
  void resized() override;
  void mouseDown(const juce::MouseEvent& e) override;
  void mouseDrag(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  void mouseDoubleClick(const juce::MouseEvent& e) override;

  void setAutoScroll(bool on);
  void setScrollInterval(int ms);
  void setFadeHeight(int height);
  void setScrollOffset(int offset);
  void setBackgroundColour(juce::Colour colour);
  void setDragEnabled(bool on) { dragEnabled = on; }
  // The four margin setters hand their own field to setMargin by reference, so a change on any
  // side is handled in one place.
  void setTopMargin(int m) { setMargin(topMargin, m); }
  void setBottomMargin(int m) { setMargin(bottomMargin, m); }
  void setLeftMargin(int m) { setMargin(leftMargin, m); }
  void setRightMargin(int m) { setMargin(rightMargin, m); }

  int getScrollOffset() const { return scrollOffset; }
  int getScrollInterval() const { return scrollIntervalMs; }
  // Reports whether the timer is running, not the autoScroll flag.
  bool isScrolling() const { return isTimerRunning(); }
  TokenLayout& getLayout() { return layout; }

  // One scroll step, as the timer makes it.
  void timerCallback() override;

 private:
  void setMargin(juce::int32& margin, int value);

  bool autoScroll = false;
  // At the initial 50 ms the timer is due 1000 / 50 = 20 times a second.
  juce::int32 scrollIntervalMs = 50;
  juce::int32 fadeHeight = 0;
  bool dragEnabled = false;
  juce::int32 scrollOffset = 0;
  juce::int32 dragStartOffset = 0;
  juce::int32 topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
  // An alpha of 0 makes the initial background fully transparent.
  juce::Colour backgroundColour{0x00000000};
  TokenLayout layout;
  int justification;
};

// The map holds plain pointers and does not own the components, so a component must be taken out
// with removeComponent before it is deleted.
class AutoHideManager : public juce::MouseListener {
 public:
  AutoHideManager(bool initiallyShown, int defaultFadeOutMs);

  // Adding a component again overwrites its time: 200 and then 500 leaves one entry with 500.
  void addComponent(juce::Component* c, int fadeOutMs) { components[c] = fadeOutMs; }
  // The default is copied into the entry at this moment, so a later setDefaultFadeOutTime does not
  // change components already added.
  void addComponent(juce::Component* c) { addComponent(c, defaultFadeOutMs); }
  // Erasing a component that was not added does nothing.
  void removeComponent(juce::Component* c) { components.erase(c); }
  bool isRegistered(juce::Component* c) const { return components.count(c) != 0; }
  int getFadeOutTime(juce::Component* c) const;
  void setFadeOutTime(juce::Component* c, int ms);
  void setAllFadeOutTimes(int ms);
  void setDefaultFadeOutTime(int ms) { defaultFadeOutMs = ms; }
  int getDefaultFadeOutTime() const { return defaultFadeOutMs; }
  bool isShown() const { return shown; }

  void setKeepShown(bool on);
  void setKeepHidden(bool on);

  // forShowing selects the trigger used while hidden (true) or while shown (false).
  void clearTrigger(bool forShowing);
  void setMouseDownTrigger(bool forShowing);
  void setMouseDownTrigger(bool forShowing, juce::Component* area);
  void setMouseDownTrigger(bool forShowing, juce::Component* area, juce::Rectangle<int> region);
  void setMouseDownTrigger(bool forShowing, juce::Component* area, const juce::RectangleList<int>& regions);
  void setMouseUpTrigger(bool forShowing);
  void setMouseUpTrigger(bool forShowing, juce::Component* area);
  void setMouseUpTrigger(bool forShowing, juce::Component* area, juce::Rectangle<int> region);
  void setMouseUpTrigger(bool forShowing, juce::Component* area, const juce::RectangleList<int>& regions);
  void setMouseInsideTrigger(bool forShowing, juce::Component* area);
  void setMouseInsideTrigger(bool forShowing, juce::Component* area, juce::Rectangle<int> region);
  void setMouseInsideTrigger(bool forShowing, juce::Component* area, const juce::RectangleList<int>& regions);
  void setMouseOutsideTrigger(bool forShowing, juce::Component* area);
  void setMouseOutsideTrigger(bool forShowing, juce::Component* area, juce::Rectangle<int> region);
  void setMouseOutsideTrigger(bool forShowing, juce::Component* area, const juce::RectangleList<int>& regions);

  // Moving, entering and leaving share one handler, so a pointer that jumps in or out of a
  // component is treated like one that moves there.
  void mouseMove(const juce::MouseEvent& e) override { moved(e); }
  void mouseEnter(const juce::MouseEvent& e) override { moved(e); }
  void mouseExit(const juce::MouseEvent& e) override { moved(e); }
  void mouseDown(const juce::MouseEvent& e) override { pressed(e, kMouseDown); }
  void mouseUp(const juce::MouseEvent& e) override { pressed(e, kMouseUp); }

  void show();
  void hide();

 private:
  // kNone is the value a default Trigger starts with, so a new manager has no kind set for either
  // state.
  enum Kind { kNone = 0, kMouseDown = 1, kMouseUp = 2, kMouseInside = 3, kMouseOutside = 4 };
  struct Trigger {
    int kind = kNone;
    juce::Component* area = nullptr;
    // No list: the whole area; an empty list matches no point.
    std::optional<std::vector<juce::Rectangle<int>>> regions;
  };

  // Returns a reference so that a caller changes the stored trigger and not a copy.
  Trigger& trigger(bool forShowing) { return forShowing ? showTrigger : hideTrigger; }
  void set(bool forShowing, int kind, juce::Component* area);
  void set(bool forShowing, int kind, juce::Component* area, juce::Rectangle<int> region);
  void set(bool forShowing, int kind, juce::Component* area, const juce::RectangleList<int>& regions);
  static bool inRegions(const Trigger& t, juce::Point<int> p);
  void moved(const juce::MouseEvent& e);
  void pressed(const juce::MouseEvent& e, int kind);
  // While shown is true this calls hide, otherwise show.
  void fire() { shown ? hide() : show(); }

  juce::int32 defaultFadeOutMs;
  // The value is the component's fade-out time in milliseconds.
  std::map<juce::Component*, juce::int32> components;
  Trigger showTrigger, hideTrigger;
  bool keepShown = false, keepHidden = false;
  // Neither this nor defaultFadeOutMs has an initialiser here, so the constructor has to set both.
  bool shown;
};

}  // namespace rk
