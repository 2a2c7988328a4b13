/*
 * Turns equations between named unknowns into a linear system and solves it for layout
 * coordinates. Expressions hold coefficients by variable index plus a constant, and comparing or
 * assigning two of them hands their difference to the owning system as an equation equal to zero.
 * Solving factorises the coefficient matrix and stores one value per unknown, which expressions
 * then read back through their system pointer. Adding a variable or changing an equation discards
 * the stored solution, so values must be read after a new solve. Points and rectangles are bundles
 * of such expressions.
 */
#include "framework/gui/util/linear_system.h"

#include <cmath>
#include <cstdio>

namespace rk {

namespace {

// Coefficients and constants up to this size count as rounding residue and are set to zero or
// dropped by normalise().
constexpr float kNegligible = 1e-5f;

juce::String number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

using Expression = LinearSystem::Expression;

Expression::Expression(int constant) : constant_(static_cast<float>(constant)) {}

Expression::Expression(LinearSystem* system, int variable) : system_(system) { terms_[variable] = 1.0f; }

// Assigning to an existing expression leaves its terms alone and records an equation instead. Only
// copy construction duplicates an expression.
Expression& Expression::operator=(const Expression& other) {
  *this == other;
  return *this;
}

// The system comes from whichever side has one, so a constant may stand on either side. Two pure
// constants have no system and record nothing.
void Expression::operator==(const Expression& other) {
  LinearSystem* s = system_ != nullptr ? system_ : other.system_;
  if (s != nullptr) s->addEquation(*this, other);
}

// Shared core of addition and subtraction. A constant adopts the other side's system, while
// operands from two different systems leave this one unchanged, because variable indices mean
// something only within their own system.
void Expression::combine(const Expression& other, float sign) {
  if (system_ == nullptr) {
    system_ = other.system_;
  } else if (other.system_ != nullptr && other.system_ != system_) {
    return;
  }
  for (const auto& [variable, coefficient] : other.terms_) terms_[variable] += sign * coefficient;
  constant_ += sign * other.constant_;
  normalise();
}

Expression& Expression::operator+=(const Expression& other) {
  combine(other, 1.0f);
  return *this;
}

Expression& Expression::operator-=(const Expression& other) {
  combine(other, -1.0f);
  return *this;
}

Expression& Expression::operator*=(float factor) {
  for (auto& term : terms_) term.second *= factor;
  constant_ *= factor;
  normalise();
  return *this;
}

Expression& Expression::operator/=(float divisor) {
  for (auto& term : terms_) term.second /= divisor;
  constant_ /= divisor;
  normalise();
  return *this;
}

Expression Expression::operator+(const Expression& other) const {
  // This has to be copy construction: default-constructing and then assigning would state an
  // equation.
  Expression e(*this);
  e += other;
  return e;
}

Expression Expression::operator-(const Expression& other) const {
  Expression e(*this);
  e -= other;
  return e;
}

Expression Expression::operator*(float factor) const {
  Expression e(*this);
  e *= factor;
  return e;
}

// Keeps two rules the solver leans on: no stored term is negligible, so the first map entry is a
// real lowest variable, and an expression without terms belongs to no system. Multiplying by 0
// therefore yields a plain constant.
void Expression::normalise() {
  if (std::fabs(constant_) <= kNegligible) constant_ = 0.0f;
  for (auto it = terms_.begin(); it != terms_.end();)
    it = std::fabs(it->second) <= kNegligible ? terms_.erase(it) : std::next(it);
  if (terms_.empty()) system_ = nullptr;
}

float Expression::getValue() const {
  float v = constant_;
  if (system_ != nullptr)
    for (const auto& [variable, coefficient] : terms_) v += coefficient * system_->getSolutionValue(variable);
  return v;
}

float Expression::getCoefficient(int variable) const {
  const auto it = terms_.find(variable);
  return it == terms_.end() ? 0.0f : it->second;
}

// Compares coefficients exactly, without tolerance, so a tiny difference counts as a change.
bool Expression::equals(const Expression& other) const {
  if (this == &other) return true;
  if (system_ != other.system_ || constant_ != other.constant_ || terms_.size() != other.terms_.size())
    return false;
  for (const auto& [variable, coefficient] : terms_) {
    const auto it = other.terms_.find(variable);
    if (it == other.terms_.end() || it->second != coefficient) return false;
  }
  return true;
}

juce::String Expression::toString() const {
  juce::String text;
  // A leading positive term gets no sign. With x, y and constant -5 the text reads "x - y - 5",
  // followed by the system name.
  auto sign = [&text](float v) {
    if (v < 0.0f || text.isNotEmpty()) text << (v < 0.0f ? "- " : "+ ");
  };
  for (const auto& [variable, coefficient] : terms_) {
    sign(coefficient);
    if (std::fabs(coefficient) != 1.0f) text << number(std::fabs(coefficient)) << " ";
    text << (system_ != nullptr ? system_->variableNames_[variable] : juce::String()) << " ";
  }
  // A zero constant is printed only when there are no terms, so the text is not left empty.
  if (constant_ != 0.0f || text.isEmpty()) {
    sign(constant_);
    text << number(std::fabs(constant_)) << " ";
  }
  if (system_ != nullptr) text << "(in " << system_->name_ << ")";
  return text;
}

// ---------------------------------------------------------------------------------------

LinearSystem::LinearSystem(const juce::String& name) : name_(name) {}

Expression LinearSystem::addVariable(const juce::String& name) {
  variableNames_.add(name);
  solution_.clear();
  return Expression(this, variableNames_.size() - 1);
}

float LinearSystem::getSolutionValue(int variable) const {
  return variable >= 0 && static_cast<size_t>(variable) < solution_.size() ? solution_[static_cast<size_t>(variable)]
                                                                           : 0.0f;
}

// Moves everything to one side: left == right + 10 is stored as left - right - 10, read as equal
// to zero.
void LinearSystem::addEquation(const Expression& lhs, const Expression& rhs) {
  auto e = std::make_unique<Expression>(lhs - rhs);
  // Only an equation left with a single variable, such as x - 5, is registered as defining it. The
  // index is taken before the push, so it is the new equation's position; a later one for the same
  // variable takes over the entry.
  if (e->terms_.size() == 1) definingEquation_[e->terms_.begin()->first] = getNumEquations();
  solution_.clear();
  equations_.push_back(std::move(e));
}

void LinearSystem::redefine(const Expression& lhs, const Expression& rhs) {
  auto e = std::make_unique<Expression>(lhs - rhs);
  // Variable indices start at 0, so -1 matches no entry when the difference has no terms.
  const int k = e->terms_.empty() ? -1 : e->terms_.begin()->first;
  const auto found = definingEquation_.find(k);
  if (found == definingEquation_.end()) {
    // Nothing defines that variable yet: the equation simply joins the system.
    solution_.clear();
    equations_.push_back(std::move(e));
    return;
  }
  const size_t i = static_cast<size_t>(found->second);
  // Restating the same definition keeps the current solution, which spares a new solve. After x ==
  // 5, redefining x as 8 swaps x - 5 for x - 8 in place.
  if (i < equations_.size() && equations_[i]->equals(*e)) return;
  solution_.clear();
  if (i < equations_.size())
    equations_[i] = std::move(e);
  else
    equations_.push_back(std::move(e));
}

bool LinearSystem::solve() {
  if (isSolved()) return true;
  solution_.clear();
  const size_t n = equations_.size();
  lu_.assign(n * n, 0.0f);
  rhs_.resize(n);
  pivots_.resize(n);
  auto at = [this, n](size_t i, size_t j) -> float& { return lu_[i * n + j]; };
  for (size_t i = 0; i < n; ++i) {
    for (const auto& [variable, coefficient] : equations_[i]->terms_)
      if (static_cast<size_t>(variable) < n) at(i, static_cast<size_t>(variable)) = coefficient;
    // The stored form is terms plus constant equals zero, so the constant changes sign on the
    // right: x - 5 gives 1 * x = 5.
    rhs_[i] = -equations_[i]->constant_;
    pivots_[i] = static_cast<int>(i);
  }
  // Doolittle LU with partial pivoting, column by column with dot products.
  std::vector<float> column(n);
  for (size_t j = 0; j < n; ++j) {
    // A contiguous copy of the column; entries above row i are already reduced when row i uses
    // them in its dot product.
    for (size_t i = 0; i < n; ++i) column[i] = at(i, j);
    for (size_t i = 0; i < n; ++i) {
      const size_t kmax = std::min(i, j);
      float s = 0.0f;
      for (size_t k = 0; k < kmax; ++k) s += at(i, k) * column[k];
      column[i] -= s;
      at(i, j) = column[i];
    }
    // Taking the largest remaining entry as pivot avoids dividing by a small or zero one and
    // limits rounding error.
    size_t p = j;
    for (size_t i = j + 1; i < n; ++i)
      if (std::fabs(column[i]) > std::fabs(column[p])) p = i;
    if (p != j) {
      // Whole rows move, including multipliers already stored left of the diagonal, and pivots_
      // records the swap for the right-hand side.
      for (size_t k = 0; k < n; ++k) std::swap(at(p, k), at(j, k));
      std::swap(pivots_[p], pivots_[j]);
    }
    // Below the diagonal the matrix now holds the multipliers of L, whose unit diagonal is
    // implied. A zero pivot is left for the check below.
    if (at(j, j) != 0.0f)
      for (size_t i = j + 1; i < n; ++i) at(i, j) /= at(j, j);
  }
  // A zero on the diagonal means the matrix is singular; the solution stays empty.
  for (size_t j = 0; j < n; ++j)
    if (at(j, j) == 0.0f) return false;
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = rhs_[static_cast<size_t>(pivots_[i])];
  // Forward substitution with L needs no division because its diagonal is 1; the loop after it
  // substitutes backwards through U.
  for (size_t k = 0; k < n; ++k)
    for (size_t i = k + 1; i < n; ++i) x[i] -= x[k] * at(i, k);
  for (size_t k = n; k-- > 0;) {
    x[k] /= at(k, k);
    for (size_t i = 0; i < k; ++i) x[i] -= x[k] * at(i, k);
  }
  solution_ = std::move(x);
  return true;
}

// Tests by elimination on copies, leaving the equations untouched. Each slot keeps one reduced row
// whose lowest variable is the slot's index. For x + y - 10 and x - y - 2, the second row reduces
// to -2y + 8 and fills the slot of y, so both unknowns are determined.
bool LinearSystem::isDetermined() const {
  std::vector<std::unique_ptr<Expression>> slots(static_cast<size_t>(getNumVariables()));
  for (const auto& equation : equations_) {
    auto copy = std::make_unique<Expression>(*equation);
    for (;;) {
      if (copy->terms_.empty()) return false;  // dependent or contradictory
      const int v = copy->terms_.begin()->first;
      if (v < 0 || static_cast<size_t>(v) >= slots.size()) return false;
      auto& slot = slots[static_cast<size_t>(v)];
      if (slot == nullptr) {
        slot = std::move(copy);
        break;
      }
      // Scales the slot's row so that v cancels. The lowest variable left is then a higher one,
      // which is why the loop ends.
      const float factor = copy->terms_.begin()->second / slot->terms_.begin()->second;
      for (const auto& [variable, coefficient] : slot->terms_) copy->terms_[variable] -= coefficient * factor;
      copy->constant_ -= slot->constant_ * factor;
      // v is gone by construction, even where rounding leaves a trace of it.
      copy->terms_.erase(v);
      copy->normalise();
    }
  }
  // An empty slot is an unknown that no independent equation fixes.
  for (const auto& slot : slots)
    if (slot == nullptr) return false;
  return true;
}

juce::String LinearSystem::toString() const {
  juce::String text = "Linear system: " + name_ + "\n";
  for (const auto& e : equations_) text << e->toString() << " == 0\n";
  if (isSolved()) {
    text << "\nSolution:\n";
    for (int i = 0; i < variableNames_.size(); ++i)
      text << variableNames_[i] << " == " << number(solution_[static_cast<size_t>(i)]) << "\n";
  }
  return text;
}

// ---------------------------------------------------------------------------------------

LayoutPoint::LayoutPoint(LinearSystem& system, const juce::String& name)
    : x(system.addVariable(name + ".x")), y(system.addVariable(name + ".y")) {}

LayoutRect::LayoutRect(LinearSystem& system, const juce::String& name)
    : left(system.addVariable(name + ".left")),
      right(system.addVariable(name + ".right")),
      top(system.addVariable(name + ".top")),
      bottom(system.addVariable(name + ".bottom")) {}

// The edges are copy-constructed, so building a rectangle from expressions adds no equations.
LayoutRect::LayoutRect(const LinearSystem::Expression& l, const LinearSystem::Expression& t,
                       const LinearSystem::Expression& r, const LinearSystem::Expression& b)
    : left(l), right(r), top(t), bottom(b) {}

LayoutRect& LayoutRect::operator=(const LayoutRect& other) {
  *this == other;
  return *this;
}

void LayoutRect::operator==(const LayoutRect& other) {
  top == other.top;
  bottom == other.bottom;
  left == other.left;
  right == other.right;
}

// Builds a rectangle from existing expressions without stating anything; constraints arise only
// when the result is compared or assigned.
LayoutRect LayoutRect::withLeftAndRightOf(const LayoutRect& other) const {
  return LayoutRect(other.left, top, other.right, bottom);
}

LayoutRect::operator juce::Rectangle<int>() const {
  const int l = static_cast<int>(left.getValue()), r = static_cast<int>(right.getValue());
  const int t = static_cast<int>(top.getValue()), b = static_cast<int>(bottom.getValue());
  return {l, t, r - l, b - t};
}

}  // namespace rk
