#pragma once

#include <functional>

class QObject;

namespace Veridock::Branch {

// The questions a run has open in windows of their own (the CSP form, the version dialog), for
// the user-interface thread only. A run that is left or ended answers them "no" through here, so
// that no window of an old run blocks the next one or installs for a run the user has left.
namespace OpenQuestions {

// Known until the question is destroyed; decline answers it "no" and closes it.
void Add(QObject* question, std::function<void()> decline);
// Answers every open question "no"; true when there was one.
bool DeclineAll();
int Count();

} // namespace OpenQuestions

} // namespace Veridock::Branch
