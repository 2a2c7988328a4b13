#pragma once
// A small constraint solver for layouts: named unknowns, linear expressions over them,
// equations written as assignments ("left = other.right + 10" states a constraint) and
// one solve step. Single precision throughout; one system is used from one thread.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <vector>

namespace rk {

class LinearSystem {
 public:
  class Expression {
   public:
    Expression(int constant);  // NOLINT: constants mix freely into equations
    Expression(const Expression& other) = default;
    // States the equation this == other; it does not copy.
    Expression& operator=(const Expression& other);
    void operator==(const Expression& other);

    Expression& operator+=(const Expression& other);
    Expression& operator-=(const Expression& other);
    Expression& operator*=(float factor);
    Expression& operator/=(float divisor);
    Expression operator+(const Expression& other) const;
    Expression operator-(const Expression& other) const;
    Expression operator*(float factor) const;

    float getValue() const;
    explicit operator float() const { return getValue(); }
    float getCoefficient(int variable) const;
    float getConstant() const { return constant_; }
    int getNumTerms() const { return static_cast<int>(terms_.size()); }
    LinearSystem* getSystem() const { return system_; }
    bool equals(const Expression& other) const;
    juce::String toString() const;

   private:
    friend class LinearSystem;
    Expression(LinearSystem* system, int variable);
    void combine(const Expression& other, float sign);
    void normalise();

    LinearSystem* system_ = nullptr;
    std::map<int, float> terms_;
    float constant_ = 0.0f;
  };

  explicit LinearSystem(const juce::String& name);
  LinearSystem(const LinearSystem&) = delete;
  LinearSystem& operator=(const LinearSystem&) = delete;

  Expression addVariable(const juce::String& name);
  void addEquation(const Expression& lhs, const Expression& rhs);
  // Replaces the equation that defines the expression's lowest variable.
  void redefine(const Expression& lhs, const Expression& rhs);
  bool solve();
  bool isDetermined() const;
  bool isSolved() const { return solution_.size() == static_cast<size_t>(variableNames_.size()); }
  juce::String toString() const;

  int getNumVariables() const { return variableNames_.size(); }
  int getNumEquations() const { return static_cast<int>(equations_.size()); }
  const juce::String& getName() const { return name_; }
  // The solved value of a variable, 0 while it has none.
  float getSolutionValue(int variable) const;
  int getNumSolutionValues() const { return static_cast<int>(solution_.size()); }

 private:
  juce::String name_;
  juce::StringArray variableNames_;
  std::vector<std::unique_ptr<Expression>> equations_;
  std::vector<float> solution_;
  std::map<int, int> definingEquation_;
  // Work space of the solve, kept between solves.
  std::vector<float> lu_, rhs_;
  std::vector<int> pivots_;
};

inline LinearSystem::Expression difference(const LinearSystem::Expression& a, const LinearSystem::Expression& b) {
  return a - b;
}

struct LayoutPoint {
  LayoutPoint(LinearSystem& system, const juce::String& name);
  LinearSystem::Expression x, y;
};

class LayoutRect {
 public:
  LayoutRect(LinearSystem& system, const juce::String& name);
  // Note the argument order against the stored order left, right, top, bottom.
  LayoutRect(const LinearSystem::Expression& left, const LinearSystem::Expression& top,
             const LinearSystem::Expression& right, const LinearSystem::Expression& bottom);
  LayoutRect(const LayoutRect&) = default;
  // Both state the four edges equal, in the order top, bottom, left, right.
  LayoutRect& operator=(const LayoutRect& other);
  void operator==(const LayoutRect& other);

  LinearSystem::Expression left, right, top, bottom;

  LinearSystem::Expression width() const { return right - left; }
  LinearSystem::Expression height() const { return bottom - top; }
  LayoutRect withLeftAndRightOf(const LayoutRect& other) const;
  // Edges truncated toward zero.
  operator juce::Rectangle<int>() const;  // NOLINT
};

}  // namespace rk
