// The engine module's process-wide objects: each is made on first use and
// deleted at process exit by a clean-up object. The clean-up objects are
// defined here in order of registration (engine, progress, holder), so they
// run in the reverse order.
#include "IInstallKernel.h"
#include "MxInstallKernel.h"
#include "MxInstallProgress.h"
#include "ThreadUIControlHolder.h"

namespace {

MxInstallKernel* installKernel = nullptr;
MxInstallProgress* installProgress = nullptr;
ThreadUIControlHolder* controlHolder = nullptr;

template <class T>
struct ExitCleanup {
  T** object;
  explicit ExitCleanup(T** target) : object(target) {}
  ~ExitCleanup() {
    delete *object;  // nothing when it was never made
    *object = nullptr;
  }
};

ExitCleanup<MxInstallKernel> kernelCleanup(&installKernel);
ExitCleanup<MxInstallProgress> progressCleanup(&installProgress);
ExitCleanup<ThreadUIControlHolder> holderCleanup(&controlHolder);

}  // namespace

IInstallKernel* GetInstallKernel() {
  if (installKernel == nullptr)
    installKernel = new MxInstallKernel();
  return installKernel;
}

MxInstallProgress* GetInstallProgress() {
  if (installProgress == nullptr)
    installProgress = new MxInstallProgress();
  return installProgress;
}

IInstallProgress* GetInstallProgressForwarder() { return GetInstallProgress(); }

ThreadUIControlHolder* GetThreadUIControlHolder() {
  if (controlHolder == nullptr)
    controlHolder = new ThreadUIControlHolder();
  return controlHolder;
}
