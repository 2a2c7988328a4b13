/*
 * Breaks text and pictures into tokens, arranges them in wrapped lines, and supplies a scrolling
 * view for such a layout and a manager that shows or hides components on mouse events. Text is cut
 * into words, space runs and line breaks; a layout pass then gives each token its position, line
 * number and line height, which drawing reads, so lay out after adding content and before drawing.
 * The scroll view redoes the layout when its usable width changes and moves it by an offset that a
 * timer or a drag alters. The hiding manager tests the mouse against one of two triggers, chosen
 * by whether its components are currently shown.
 */
#include "framework/gui/editor/layout_tokens.h"

#include <cctype>

namespace rk {

void TextLayoutToken::draw(juce::Graphics& g, int originX, int originY) {
  if (isWhitespace) return;
  g.setFont(font);
  g.setColour(colour);
  // Offset of the token inside its line: with a line height of 30 and a token height of 20 it is 5
  // when centred, otherwise 10, which rests the token on the line's bottom edge. The ascent is
  // added below because drawSingleLineText() expects a baseline.
  const int v = centreVertically ? (lineHeight - height) / 2 : lineHeight - height;
  g.drawSingleLineText(text, originX + x, originY + y + juce::roundToInt(font.getAscent()) + v,
                       juce::Justification::left);
}

ImageLayoutToken::ImageLayoutToken(const ScaledImage& picture) : LayoutToken(false), image(picture) {
  width = juce::roundToInt(image.getLogicalWidth());
  height = juce::roundToInt(image.getLogicalHeight());
}

void ImageLayoutToken::draw(juce::Graphics& g, int originX, int originY) {
  if (isWhitespace || image.isNull()) return;
  image.draw(g, originX + x, originY + y + lineHeight - height);
}

void TokenLayout::clear() {
  tokens.clear();
  numLines = 0;
}

void TokenLayout::addText(const juce::String& text, const juce::Font& font, juce::Colour colour,
                          bool centreVertically) {
  const char* bytes = text.toRawUTF8();
  const size_t n = std::strlen(bytes);
  enum { kNewline, kSpace, kOther };
  // The parameter is unsigned because isspace() is undefined for negative values. In the default C
  // locale, bytes of multi-byte UTF-8 characters are not spaces, so they stay together in a kOther
  // run and no character is split.
  auto classOf = [](unsigned char c) {
    if (c == '\r' || c == '\n') return kNewline;
    return std::isspace(c) ? kSpace : kOther;
  };
  size_t i = 0;
  while (i < n) {
    const int cls = classOf(static_cast<unsigned char>(bytes[i]));
    size_t end = i + 1;
    if (cls == kNewline) {
      // A CR LF pair makes one break. Other newline characters each become a token of their own,
      // so blank lines survive.
      if (bytes[i] == '\r' && end < n && bytes[end] == '\n') ++end;
    } else {
      while (end < n && classOf(static_cast<unsigned char>(bytes[end])) == cls) ++end;
    }
    const bool last = end == n;
    // A newline that ends the text is not marked as whitespace, so the measuring methods count it.
    // "a\n\n" thus measures two lines high, while its first newline alone would not extend the
    // height.
    const bool whitespace = cls == kSpace || (cls == kNewline && !last);
    const juce::String piece = juce::String::fromUTF8(bytes + i, static_cast<int>(end - i));
    auto* token = new TextLayoutToken(whitespace, piece, font, colour, centreVertically);
    const bool hasBreak = cls == kNewline;
    token->width = hasBreak ? 0 : font.getStringWidth(piece);
    token->height = juce::roundToInt(font.getHeight());
    token->breakAfter = hasBreak;
    tokens.add(token);
    i = end;
  }
}

void TokenLayout::setText(const juce::String& text, const juce::Font& font, juce::Colour colour,
                          bool centreVertically) {
  clear();
  addText(text, font, colour, centreVertically);
}

// Greedy wrapping: a token goes on the current line, then the next one decides whether the line
// closes. While lines are being built, numLines is the index of the open line; after the last
// closeLine() it is their count.
void TokenLayout::layoutLines(int width, juce::Justification justification) {
  numLines = 0;
  int runX = 0, runY = 0, lineH = 0;
  // A line's height is known only once its last token is placed, so this walks back over the
  // tokens of the open line to fill it in.
  auto closeLine = [&](int lastIndex) {
    for (int k = lastIndex; k >= 0 && tokens[k]->line == numLines; --k) tokens[k]->lineHeight = lineH;
    ++numLines;
  };
  for (int i = 0; i < tokens.size(); ++i) {
    LayoutToken& t = *tokens[i];
    t.x = runX;
    t.y = runY;
    t.line = numLines;
    runX += t.width;
    lineH = std::max(lineH, t.height);
    if (i == tokens.size() - 1) break;
    const LayoutToken& next = *tokens[i + 1];
    // Whitespace never starts a new line; it hangs past the edge instead. With width 100 and
    // tokens of 40, 5 and 60, the third would end at 105, so it moves to the next line at x 0. A
    // first token wider than the line stays there and sticks out.
    if (t.breakAfter || (!next.isWhitespace && runX + next.width > width)) {
      closeLine(i);
      runY += lineH;
      runX = 0;
      lineH = 0;
    }
  }
  if (!tokens.isEmpty()) closeLine(tokens.size() - 1);

  if (!justification.testFlags(juce::Justification::left)) {
    for (int j = 0; j < numLines; ++j) {
      // Measured once before the line's tokens move. With width 200 and a line of 140, text shifts
      // by 30 when centred and by 60 when right-aligned.
      int free = width - getLineWidth(j);
      if (justification.testFlags(juce::Justification::horizontallyCentred))
        free /= 2;
      else if (!justification.testFlags(juce::Justification::right))
        free = 0;
      for (auto* t : tokens) {
        if (t->line != j) continue;
        if (dynamic_cast<TextLayoutToken*>(t) != nullptr)
          t->x += free;
        else
          t->x += (width - t->width - t->x) / 2;  // images centre in the room to their right
      }
    }
  }
  layoutWidth = width;
}

// With fit set, narrower widths are tried in steps of 10, down to just above half, to find one
// whose last line reaches nearly as far as the line before it. Width 200 tries 200, 190 and so on
// to 110.
void TokenLayout::layout(int width, juce::Justification justification, bool fit) {
  if (!fit) {
    layoutLines(width, justification);
    return;
  }
  int best = width;
  double bestRatio = 0.0;
  for (int w = width; w > width / 2; w -= 10) {
    layoutLines(w, justification);
    // A single line has nothing to balance, so the layout just made stands.
    if (numLines < 2) return;
    const int before = getLineWidth(numLines - 2);
    // Last-line and previous-line edges of 95 and 100 give 0.95, which ends the search. A blank
    // previous line counts as 0 and avoids dividing by zero.
    const double ratio = before > 0 ? static_cast<double>(getLineWidth(numLines - 1)) / before : 0.0;
    if (ratio > 0.9) return;
    if (ratio > bestRatio) {
      bestRatio = ratio;
      best = w;
    }
  }
  // The tokens still hold the positions of the last width tried, so the best one has to be laid
  // out again.
  layoutLines(best, justification);
}

int TokenLayout::getHeight() const {
  int h = 0;
  for (const auto* t : tokens)
    if (!t->isWhitespace) h = std::max(h, t->y + t->height);
  return h;
}

int TokenLayout::getWidth() const {
  int w = 0;
  for (const auto* t : tokens)
    if (!t->isWhitespace) w = std::max(w, t->x + t->width);
  return w;
}

// Returns the right edge of the line's furthest non-whitespace token, so spaces hanging at the end
// don't affect justification.
int TokenLayout::getLineWidth(int line) const {
  int w = 0;
  for (const auto* t : tokens)
    if (!t->isWhitespace && t->line == line) w = std::max(w, t->x + t->width);
  return w;
}

void TokenLayout::draw(juce::Graphics& g, int x, int y) {
  for (int i = tokens.size(); --i >= 0;) tokens[i]->draw(g, x, y);
}

void TokenLayout::drawWithin(juce::Graphics& g, int x, int y, int w, int h, juce::Justification justification) {
  // Uses the width the lines were laid out in, not getWidth(), because the tokens are already
  // justified inside it. A layout 200 wide, centred in 300, moves right by 50.
  const int freeW = w - layoutWidth, freeH = h - getHeight();
  if (justification.testFlags(juce::Justification::horizontallyCentred))
    x += freeW / 2;
  else if (justification.testFlags(juce::Justification::right))
    x += freeW;
  if (justification.testFlags(juce::Justification::verticallyCentred))
    y += freeH / 2;
  else if (justification.testFlags(juce::Justification::bottom))
    y += freeH;
  draw(g, x, y);
}

LayoutScrollComponent::LayoutScrollComponent(const juce::String& componentName, juce::Justification j)
    : juce::Component(componentName), justification(j.getFlags()) {}

void LayoutScrollComponent::paint(juce::Graphics& g) {
  g.fillAll(backgroundColour);
  juce::Graphics::ScopedSaveState saved(g);
  const int visibleHeight = getHeight() - topMargin - bottomMargin;
  g.reduceClipRegion(0, topMargin, getWidth(), visibleHeight);
  g.setOrigin(0, topMargin);
  // At offset 0 the content starts just below the visible area; negative offsets raise it, and at
  // minus the visible height its top meets the top margin.
  layout.draw(g, leftMargin, visibleHeight + scrollOffset);
  if (fadeHeight > 0) {
    const auto w = static_cast<float>(getWidth());
    const auto fh = static_cast<float>(fadeHeight);
    const auto vh = static_cast<float>(visibleHeight);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f,
                                           fh, false));
    g.fillRect(0.0f, 0.0f, w, fh);
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, vh - fh, juce::Colours::black,
                                           0.0f, vh, false));
    g.fillRect(0.0f, vh - fh, w, fh);
  }
}

void LayoutScrollComponent::resized() {
  const int available = getWidth() - rightMargin - leftMargin;
  // A change of height alone leaves the line breaks valid, so the layout is kept.
  if (available != layout.getLayoutWidth()) layout.layout(available, juce::Justification(justification), false);
}

void LayoutScrollComponent::mouseDown(const juce::MouseEvent&) {
  dragStartOffset = scrollOffset;
  // Stops automatic scrolling from moving the content while the user drags it; mouseUp() starts it
  // again.
  if (dragEnabled) stopTimer();
}

void LayoutScrollComponent::mouseDrag(const juce::MouseEvent& e) {
  if (!dragEnabled) return;
  scrollOffset = dragStartOffset + e.getDistanceFromDragStartY();
  repaint();
}

void LayoutScrollComponent::mouseUp(const juce::MouseEvent&) {
  if (autoScroll && !isTimerRunning()) startTimer(scrollIntervalMs);
}

void LayoutScrollComponent::mouseDoubleClick(const juce::MouseEvent&) {
  if (!dragEnabled) return;
  scrollOffset = 0;
  repaint();
}

void LayoutScrollComponent::timerCallback() {
  --scrollOffset;
  // With a layout 500 high in a component 300 high, scrolling restarts at -800, once the last line
  // has left the top. The comparison is not an equality because a drag can push the offset past
  // that point.
  if (scrollOffset <= -(layout.getHeight() + getHeight())) scrollOffset = 0;
  repaint();
}

void LayoutScrollComponent::setAutoScroll(bool on) {
  if (on == autoScroll) return;
  autoScroll = on;
  if (on)
    startTimer(scrollIntervalMs);
  else
    stopTimer();
}

void LayoutScrollComponent::setScrollInterval(int ms) {
  if (ms <= 0 || ms == scrollIntervalMs) return;
  scrollIntervalMs = ms;
  // Restarting applies the new interval at once; a stopped timer picks it up when next started.
  if (isTimerRunning()) startTimer(ms);
}

void LayoutScrollComponent::setFadeHeight(int h) {
  if (h == fadeHeight) return;
  fadeHeight = h;
  repaint();
}

void LayoutScrollComponent::setScrollOffset(int offset) {
  if (offset == scrollOffset) return;
  scrollOffset = offset;
  repaint();
}

void LayoutScrollComponent::setBackgroundColour(juce::Colour colour) {
  if (colour == backgroundColour) return;
  backgroundColour = colour;
  repaint();
}

void LayoutScrollComponent::setMargin(juce::int32& margin, int value) {
  if (margin == value) return;
  margin = value;
  // Called directly because the component's size hasn't changed; it redoes the layout only if the
  // usable width did.
  resized();
  repaint();
}

AutoHideManager::AutoHideManager(bool initiallyShown, int defaultFadeOut)
    : defaultFadeOutMs(defaultFadeOut), shown(initiallyShown) {}

int AutoHideManager::getFadeOutTime(juce::Component* c) const {
  const auto it = components.find(c);
  return it == components.end() ? 0 : it->second;
}

void AutoHideManager::setFadeOutTime(juce::Component* c, int ms) {
  const auto it = components.find(c);
  if (it != components.end()) it->second = ms;
}

void AutoHideManager::setAllFadeOutTimes(int ms) {
  for (auto& [c, time] : components) time = ms;
}

void AutoHideManager::setKeepShown(bool on) {
  if (on == keepShown) return;
  keepShown = on;
  if (on) {
    // The two keep flags exclude each other. Clearing the other one directly avoids going through
    // its setter, and turning a flag off changes no visibility by itself.
    keepHidden = false;
    show();
  }
}

void AutoHideManager::setKeepHidden(bool on) {
  if (on == keepHidden) return;
  keepHidden = on;
  if (on) {
    keepShown = false;
    hide();
  }
}

void AutoHideManager::show() {
  for (auto& [c, time] : components) {
    c->setVisible(true);
    // A finished fade-out leaves alpha at zero, so making the component visible would not be
    // enough to bring it back.
    c->setAlpha(1.0f);
  }
  shown = true;
}

void AutoHideManager::hide() {
  for (auto& [c, time] : components) {
    if (time < 1)
      c->setVisible(false);
    else
      juce::Desktop::getInstance().getAnimator().fadeOut(c, time);
  }
  shown = false;
}

void AutoHideManager::set(bool forShowing, int kind, juce::Component* area) {
  Trigger& t = trigger(forShowing);
  t.kind = kind;
  t.area = area;
  // No region list means the whole area counts. The overloads below create one after this reset,
  // and an empty list then matches no point.
  t.regions.reset();
}

void AutoHideManager::set(bool forShowing, int kind, juce::Component* area, juce::Rectangle<int> region) {
  set(forShowing, kind, area);
  Trigger& t = trigger(forShowing);
  t.regions.emplace();
  if (region.getWidth() > 0 && region.getHeight() > 0) t.regions->push_back(region);
}

void AutoHideManager::set(bool forShowing, int kind, juce::Component* area, const juce::RectangleList<int>& regions) {
  set(forShowing, kind, area);
  Trigger& t = trigger(forShowing);
  t.regions.emplace(regions.begin(), regions.end());
}

void AutoHideManager::clearTrigger(bool forShowing) { set(forShowing, kNone, nullptr); }
void AutoHideManager::setMouseDownTrigger(bool s) { set(s, kMouseDown, nullptr); }
void AutoHideManager::setMouseDownTrigger(bool s, juce::Component* a) { set(s, kMouseDown, a); }
void AutoHideManager::setMouseDownTrigger(bool s, juce::Component* a, juce::Rectangle<int> r) { set(s, kMouseDown, a, r); }
void AutoHideManager::setMouseDownTrigger(bool s, juce::Component* a, const juce::RectangleList<int>& r) {
  set(s, kMouseDown, a, r);
}
void AutoHideManager::setMouseUpTrigger(bool s) { set(s, kMouseUp, nullptr); }
void AutoHideManager::setMouseUpTrigger(bool s, juce::Component* a) { set(s, kMouseUp, a); }
void AutoHideManager::setMouseUpTrigger(bool s, juce::Component* a, juce::Rectangle<int> r) { set(s, kMouseUp, a, r); }
void AutoHideManager::setMouseUpTrigger(bool s, juce::Component* a, const juce::RectangleList<int>& r) {
  set(s, kMouseUp, a, r);
}
void AutoHideManager::setMouseInsideTrigger(bool s, juce::Component* a) { set(s, kMouseInside, a); }
void AutoHideManager::setMouseInsideTrigger(bool s, juce::Component* a, juce::Rectangle<int> r) {
  set(s, kMouseInside, a, r);
}
void AutoHideManager::setMouseInsideTrigger(bool s, juce::Component* a, const juce::RectangleList<int>& r) {
  set(s, kMouseInside, a, r);
}
void AutoHideManager::setMouseOutsideTrigger(bool s, juce::Component* a) { set(s, kMouseOutside, a); }
void AutoHideManager::setMouseOutsideTrigger(bool s, juce::Component* a, juce::Rectangle<int> r) {
  set(s, kMouseOutside, a, r);
}
void AutoHideManager::setMouseOutsideTrigger(bool s, juce::Component* a, const juce::RectangleList<int>& r) {
  set(s, kMouseOutside, a, r);
}

bool AutoHideManager::inRegions(const Trigger& t, juce::Point<int> p) {
  // Needs a region list to be present. Right and bottom edges are exclusive: a region at x 10 with
  // width 20 holds 29 but not 30.
  for (const auto& r : *t.regions)
    if (p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom()) return true;
  return false;
}

void AutoHideManager::moved(const juce::MouseEvent& e) {
  // Only the trigger that would leave the current state is looked at: the hide trigger while
  // shown, the show trigger while hidden.
  const Trigger& t = shown ? hideTrigger : showTrigger;
  if ((t.kind != kMouseInside && t.kind != kMouseOutside) || t.area == nullptr) return;
  const juce::Point<int> p = e.getEventRelativeTo(t.area).getPosition();
  // Without regions, contains() also respects the component's hit test, whereas pressed() compares
  // with the plain bounds.
  const bool inside = t.regions ? inRegions(t, p) : t.area->contains(p);
  // Fires for a point inside with kMouseInside and for a point outside with kMouseOutside.
  if (inside == (t.kind == kMouseInside)) fire();
}

void AutoHideManager::pressed(const juce::MouseEvent& e, int kind) {
  const Trigger& t = shown ? hideTrigger : showTrigger;
  if (t.kind != kind) return;
  // Without an area, a press or release of the matching kind fires wherever it happened.
  if (t.area != nullptr) {
    const juce::Point<int> p = e.getEventRelativeTo(t.area).getPosition();
    const bool inside = t.regions ? inRegions(t, p)
                                  : p.x >= 0 && p.y >= 0 && p.x < t.area->getWidth() && p.y < t.area->getHeight();
    if (!inside) return;
  }
  fire();
}

}  // namespace rk
