/*
 * Reports a model's picture as found or lost, but stays silent until the first hide has cleared
 * isInit.
 */
#include "content/model_image_target.h"

#include "host_reports/host_reports.h"

void ModelImageTarget::OnTargetShown() {
  if (isInit) return;
  if (HostReports* host = HostReports::Its()) host->ReSucces(modelName, isLock ? 1 : 0);
}

void ModelImageTarget::OnTargetHidden() {
  if (isInit) {
    isInit = false;
    return;
  }
  if (HostReports* host = HostReports::Its()) host->ReLose();
}
