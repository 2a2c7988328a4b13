#pragma once
// A component that keeps, beside JUCE's child list, a tree of named nodes, so that any
// part of the program finds a child again by a slash-separated path of component names
// ("panel/okButton"). Dialogs, the inspector and the plug-in layer's panels are built on it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace rk {

// Lets an outside object paint a component without subclassing it.
class PaintableWithDelegate {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void paint(juce::Component& component, juce::Graphics& g) = 0;
  };

  virtual ~PaintableWithDelegate() = default;

  // Not owned; null paints the plain component.
  Delegate* delegate = nullptr;
};

class PaintableComponent : public juce::Component, public PaintableWithDelegate {
 public:
  explicit PaintableComponent(const juce::String& componentName = {}) : juce::Component(componentName) {}
  void paint(juce::Graphics& g) override;
};

class ComponentContainer : public PaintableComponent {
 public:
  // The property every registered component carries: its node path from the root.
  static const juce::Identifier componentPathProperty;

  class Node {
   public:
    Node() = default;
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Registers the component under its component name.
    bool addChild(juce::Component* component) { return addChild(component, component->getName()); }
    // True (and nothing changes) when the name is taken; false when registered.
    bool addChild(juce::Component* component, const juce::String& name);
    // The component's stored path; rebuilt from the node names when forced or missing.
    void updatePath(juce::String& path, bool force);

    bool hasChild(const juce::String& name) const { return children.count(name) != 0; }
    Node* getChild(const juce::String& name) const;
    juce::StringArray getChildNames() const;
    bool hasChildren() const { return !children.empty(); }
    Node* getParent() const { return parent; }
    juce::Component* getComponent() const { return component; }
    const juce::String& getName() const { return name; }

    Node* findChild(const juce::String& path) const;
    bool hasDescendant(const juce::String& path) const { return findChild(path) != nullptr; }
    // findChild from here, else depth first in each child node, children in name order.
    Node* findDescendant(const juce::String& path) const;
    // Forgets the child node and its subtree; the component stays in the JUCE hierarchy.
    void removeChild(const juce::String& name);
    void removeByPath(const juce::String& path);
    // Detaches (and, with the flag, deletes) every component below this node, deeper
    // ones first, last name first within a node.
    void releaseComponents(bool deleteThem);

   private:
    friend class ComponentContainer;
    struct NameLess {
      bool operator()(const juce::String& a, const juce::String& b) const { return a.compare(b) < 0; }
    };

    Node* parent = nullptr;
    std::map<juce::String, std::unique_ptr<Node>, NameLess> children;
    juce::String name;
    juce::Component* component = nullptr;
  };

  ComponentContainer(const juce::String& componentName, bool releaseComponentsOnDestruction,
                     bool deleteComponentsOnDestruction);
  ~ComponentContainer() override;

  void paint(juce::Graphics& g) override;

  // Adds the component as a JUCE child of the node at path (the root when empty) and
  // registers it there. True when its name was taken (it is then a child but not
  // registered), false when registered. A path naming no node adds nothing and answers true.
  bool addComponent(juce::Component* component, bool visible, const juce::String& path = {});
  bool addComponentWithName(const juce::String& name, juce::Component* component, bool visible,
                            const juce::String& path = {});
  bool addComponentWithID(const juce::String& id, juce::Component* component, bool visible,
                          const juce::String& path = {});
  bool addComponentWithNameAndID(const juce::String& name, const juce::String& id, juce::Component* component,
                                 bool visible, const juce::String& path = {});

  // Detaches the component at path; deletes it and answers null with deleteComponent,
  // else hands it to the caller. Null when nothing is registered there.
  juce::Component* removeComponent(const juce::String& path, bool deleteComponent, bool releaseDescendants);
  juce::Component* removeComponent(juce::Component* component, bool deleteComponent, bool releaseDescendants);
  void releaseComponents(bool deleteThem) { root->releaseComponents(deleteThem); }

  static juce::String getComponentPath(const juce::Component& component);

  Node& getRootNode() const { return *root; }

  template <typename T = juce::Component>
  T* findComponent(const juce::String& path) const {
    if (const Node* node = root->findChild(path)) return dynamic_cast<T*>(node->getComponent());
    return nullptr;
  }
  template <typename T>
  bool findComponent(const juce::String& path, T*& out) const {
    out = findComponent<T>(path);
    return out != nullptr;
  }

  // One lookup and one JUCE call each; a path naming no component of the kind does nothing.
  void setComponentEnabled(const juce::String& path, bool on);
  void setComponentVisible(const juce::String& path, bool on);
  void setSliderValue(const juce::String& path, double value, juce::NotificationType notification);
  // Steps give the interval (max - min) / (n - 1); fewer than two steps make it continuous.
  void setSliderNumSteps(const juce::String& path, int numSteps);
  void setLabelText(const juce::String& path, const juce::String& text, juce::NotificationType notification);
  void setButtonToggleState(const juce::String& path, bool state, juce::NotificationType notification);

 private:
  bool releaseComponentsOnDestruction_;
  bool deleteComponentsOnDestruction_;
  std::unique_ptr<Node> root;
};

// The names of a path: split at every "/", no quoting; an empty path has none.
juce::StringArray splitComponentPath(const juce::String& path);

}  // namespace rk
