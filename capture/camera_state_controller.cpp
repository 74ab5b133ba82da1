/*
 * Reports the start once; while no host is registered, each later render tries again.
 */
#include "capture/camera_state_controller.h"

#include "host_reports/host_reports.h"

void CameraStateController::OnAfterRender(engine::Camera&) {
  if (!isFirstRender2) return;
  HostReports* host = HostReports::Its();
  if (!host) return;
  host->UStart();
  isFirstRender2 = false;
}
