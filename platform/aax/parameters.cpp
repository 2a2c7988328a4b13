/*
 * Routes a plug-in's parameter changes to the host's automation and keeps the effect's parameters
 * under unique identifiers.
 */
#include "platform/aax/parameters.h"

#include <cstring>

// When the change is posted, the stored value stays as it was until UpdateNormalizedValue is
// called.
void AAX_IParameter::SetNormalizedValue(double value) {
  if (automation_ && automatable_)
    automation_->PostSetValueRequest(id_.c_str(), value);
  else
    UpdateNormalizedValue(value);
}

void AAX_IParameter::Touch() {
  if (automation_ && automatable_) automation_->PostTouchRequest(id_.c_str());
}

void AAX_IParameter::Release() {
  if (automation_ && automatable_) automation_->PostReleaseRequest(id_.c_str());
}

AAX_Result AAX_CParameterManager::AddParameter(AAX_IParameter* parameter) {
  // Owned before the checks, so a refused parameter is deleted and the caller must not use it
  // again.
  std::unique_ptr<AAX_IParameter> owned(parameter);
  if (!parameter) return kAaxErrNullObject;
  if (GetParameterByID(parameter->Identifier().c_str())) return kAaxErrInvalidParameterId;
  parameter->SetAutomationDelegate(automation_);
  parameters_.push_back(std::move(owned));
  return kAaxSuccess;
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t position) const {
  if (position < 0 || position >= NumParameters()) return nullptr;
  return parameters_[static_cast<size_t>(position)].get();
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(const char* id) const {
  if (!id) return nullptr;
  for (const auto& p : parameters_)
    if (p->Identifier() == id) return p.get();
  return nullptr;
}

void AAX_CParameterManager::SetAutomationDelegate(AAX_IAutomationDelegate* delegate) {
  // Kept for parameters added later; the loop below covers those already here.
  automation_ = delegate;
  for (const auto& p : parameters_) p->SetAutomationDelegate(delegate);
}
