/*
 * Keeps a tree of named nodes in step with JUCE's own parent and child links and resolves
 * slash-separated paths through it. Adding a component first makes it a JUCE child of the target
 * node's component, then registers a node and stores the node's path in the component's
 * properties. Removal by pointer reads that property back and goes on by path. Nodes own their
 * child nodes but hold components as raw pointers, so the flags given to the release and remove
 * calls decide who deletes a component.
 */
#include "framework/gui/editor/component_container.h"

namespace rk {

const juce::Identifier ComponentContainer::componentPathProperty{"rk_componentPath"};

// Empty names are kept: "a//b" gives "a", "", "b", and "a/" gives "a", "". Since lookups split at
// the same character, a component whose own name contains a slash can be registered but not found
// by path.
juce::StringArray splitComponentPath(const juce::String& path) {
  juce::StringArray names;
  if (path.isEmpty()) return names;
  int start = 0;
  for (;;) {
    const int slash = path.indexOfChar(start, '/');
    if (slash < 0) {
      names.add(path.substring(start));
      return names;
    }
    names.add(path.substring(start, slash));
    start = slash + 1;
  }
}

void PaintableComponent::paint(juce::Graphics& g) {
  if (delegate != nullptr)
    delegate->paint(*this, g);
  else
    juce::Component::paint(g);
}

ComponentContainer::Node::~Node() = default;

bool ComponentContainer::Node::addChild(juce::Component* child, const juce::String& childName) {
  if (hasChild(childName)) return true;
  auto node = std::make_unique<Node>();
  node->parent = this;
  node->name = childName;
  node->component = child;
  // Taken before the move below, which leaves the unique_ptr empty.
  Node* added = node.get();
  children.emplace(childName, std::move(node));
  juce::String path;
  // Forced, so that a path left from an earlier registration is replaced. The parent and name set
  // above are what updatePath climbs through.
  added->updatePath(path, true);
  return false;
}

void ComponentContainer::Node::updatePath(juce::String& path, bool force) {
  path = component != nullptr ? component->getProperties()[componentPathProperty].toString() : juce::String();
  if (!force && path.isNotEmpty()) return;
  juce::StringArray names;
  // Stops at the root, which has no parent, so the root's name is not part of a path. A node
  // "okButton" under "panel" under the root yields "panel/okButton".
  for (const Node* n = this; n != nullptr && n->parent != nullptr; n = n->parent) names.insert(0, n->name);
  path = names.joinIntoString("/");
  if (component != nullptr) component->getProperties().set(componentPathProperty, path);
}

ComponentContainer::Node* ComponentContainer::Node::getChild(const juce::String& childName) const {
  const auto it = children.find(childName);
  return it == children.end() ? nullptr : it->second.get();
}

juce::StringArray ComponentContainer::Node::getChildNames() const {
  juce::StringArray names;
  for (const auto& [childName, node] : children) names.add(childName);
  return names;
}

// Goes down one level per name. An empty path gives null and not this node, so callers that mean
// the root handle that case themselves.
ComponentContainer::Node* ComponentContainer::Node::findChild(const juce::String& path) const {
  const juce::StringArray names = splitComponentPath(path);
  if (names.isEmpty()) return nullptr;
  const Node* node = this;
  for (const auto& n : names) {
    node = node->getChild(n);
    if (node == nullptr) return nullptr;
  }
  return const_cast<Node*>(node);
}

ComponentContainer::Node* ComponentContainer::Node::findDescendant(const juce::String& path) const {
  if (Node* found = findChild(path)) return found;
  for (const auto& [childName, node] : children)
    if (Node* found = node->findDescendant(path)) return found;
  return nullptr;
}

void ComponentContainer::Node::removeChild(const juce::String& childName) {
  const auto it = children.find(childName);
  if (it == children.end()) return;
  // Touches the component, so it must still be alive here. Callers that delete it do so after this
  // call.
  if (juce::Component* c = it->second->component) c->getProperties().remove(componentPathProperty);
  children.erase(it);
}

void ComponentContainer::Node::removeByPath(const juce::String& path) {
  juce::StringArray names = splitComponentPath(path);
  if (names.isEmpty()) return;
  // For "panel/okButton" the owner becomes the node at "panel" and "okButton" is removed from it.
  // With a single name the owner is this node.
  const juce::String last = names[names.size() - 1];
  names.remove(names.size() - 1);
  Node* owner = this;
  if (!names.isEmpty()) owner = findChild(names.joinIntoString("/"));
  if (owner != nullptr) owner->removeChild(last);
}

void ComponentContainer::Node::releaseComponents(bool deleteThem) {
  if (children.empty()) return;
  // A copy of the names, because the second loop erases entries from the map while it runs.
  const juce::StringArray names = getChildNames();
  // Positioners go in a pass of their own, since one may place its component relative to siblings
  // that the next loop detaches and deletes.
  for (int i = names.size(); --i >= 0;)
    if (Node* child = getChild(names[i]))
      if (child->component != nullptr) child->component->setPositioner(nullptr);
  for (int i = names.size(); --i >= 0;) {
    Node* child = getChild(names[i]);
    if (child == nullptr) continue;
    if (child->hasChildren()) child->releaseComponents(deleteThem);
    juce::Component* c = child->component;
    if (c != nullptr)
      if (juce::Component* p = c->getParentComponent()) p->removeChildComponent(c);
    // Destroys the child node and clears the component's path property. That is why the pointer
    // was copied to c beforehand and why the delete comes last.
    removeChild(names[i]);
    if (deleteThem) delete c;
  }
}

ComponentContainer::ComponentContainer(const juce::String& componentName, bool releaseComponentsOnDestruction,
                                       bool deleteComponentsOnDestruction)
    : PaintableComponent(componentName),
      releaseComponentsOnDestruction_(releaseComponentsOnDestruction),
      deleteComponentsOnDestruction_(deleteComponentsOnDestruction),
      root(std::make_unique<Node>()) {
  // Lets an empty path in addComponent resolve to the container itself. releaseComponents visits
  // the children of a node only, so the container does not detach or delete itself.
  root->component = this;
}

ComponentContainer::~ComponentContainer() {
  // Reaches registered components only. One that was added as a JUCE child but not registered is
  // merely detached by the base class and stays its creator's to delete.
  if (releaseComponentsOnDestruction_) root->releaseComponents(deleteComponentsOnDestruction_);
  root.reset();
}

void ComponentContainer::paint(juce::Graphics& g) { PaintableComponent::paint(g); }

bool ComponentContainer::addComponent(juce::Component* component, bool visible, const juce::String& path) {
  if (component == nullptr) return true;
  Node* target = path.isEmpty() ? root.get() : root->findChild(path);
  if (target == nullptr || target->component == nullptr) return true;
  if (visible)
    target->component->addAndMakeVisible(component, -1);
  else
    target->component->addChildComponent(component, -1);
  // The key is the component's name at this moment. Renaming the component later does not move its
  // node or change its stored path.
  return target->addChild(component);
}

bool ComponentContainer::addComponentWithName(const juce::String& name, juce::Component* component, bool visible,
                                              const juce::String& path) {
  if (component == nullptr) return true;
  // Must come before addComponent, which registers under the current name.
  component->setName(name);
  return addComponent(component, visible, path);
}

bool ComponentContainer::addComponentWithID(const juce::String& id, juce::Component* component, bool visible,
                                            const juce::String& path) {
  if (component == nullptr) return true;
  // The ID plays no part in the path; the component is still registered under its name.
  component->setComponentID(id);
  return addComponent(component, visible, path);
}

bool ComponentContainer::addComponentWithNameAndID(const juce::String& name, const juce::String& id,
                                                   juce::Component* component, bool visible,
                                                   const juce::String& path) {
  if (component == nullptr) return true;
  component->setName(name);
  component->setComponentID(id);
  return addComponent(component, visible, path);
}

juce::Component* ComponentContainer::removeComponent(const juce::String& path, bool deleteComponent,
                                                     bool releaseDescendants) {
  Node* node = root->findChild(path);
  if (node == nullptr) return nullptr;
  // Descendants are deleted here even when deleteComponent is false and the component itself is
  // handed back.
  if (releaseDescendants) node->releaseComponents(true);
  juce::Component* c = node->component;
  if (c != nullptr)
    if (juce::Component* p = c->getParentComponent()) p->removeChildComponent(c);
  root->removeByPath(path);
  if (deleteComponent) {
    delete c;
    return nullptr;
  }
  return c;
}

juce::Component* ComponentContainer::removeComponent(juce::Component* component, bool deleteComponent,
                                                     bool releaseDescendants) {
  if (component == nullptr) return nullptr;
  // The component has to belong to this container, because its stored path is looked up from this
  // root. An unregistered one has an empty path, so nothing happens and the answer is null.
  return removeComponent(getComponentPath(*component), deleteComponent, releaseDescendants);
}

juce::String ComponentContainer::getComponentPath(const juce::Component& component) {
  return component.getProperties()[componentPathProperty].toString();
}

void ComponentContainer::setComponentEnabled(const juce::String& path, bool on) {
  if (auto* c = findComponent(path)) c->setEnabled(on);
}

void ComponentContainer::setComponentVisible(const juce::String& path, bool on) {
  if (auto* c = findComponent(path)) c->setVisible(on);
}

void ComponentContainer::setSliderValue(const juce::String& path, double value, juce::NotificationType notification) {
  if (auto* s = findComponent<juce::Slider>(path)) s->setValue(value, notification);
}

void ComponentContainer::setSliderNumSteps(const juce::String& path, int numSteps) {
  auto* s = findComponent<juce::Slider>(path);
  if (s == nullptr) return;
  // With a range of 0 to 10 and 5 steps the interval is 10 / 4 = 2.5, giving the states 0, 2.5, 5,
  // 7.5 and 10.
  const double lo = s->getMinimum(), hi = s->getMaximum();
  // A single state has no interval to divide into: it stays continuous like n <= 0.
  s->setRange(lo, hi, numSteps > 1 ? (hi - lo) / (numSteps - 1) : 0.0);
}

void ComponentContainer::setLabelText(const juce::String& path, const juce::String& text,
                                      juce::NotificationType notification) {
  if (auto* l = findComponent<juce::Label>(path)) l->setText(text, notification);
}

void ComponentContainer::setButtonToggleState(const juce::String& path, bool state,
                                              juce::NotificationType notification) {
  if (auto* b = findComponent<juce::Button>(path)) b->setToggleState(state, notification);
}

}  // namespace rk
