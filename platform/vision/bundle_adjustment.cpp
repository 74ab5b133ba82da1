/*
 * Refines camera poses and 3D points by shrinking the distance between projected points and the
 * pixels where they were seen. AdjustBundle copies poses and points into flat arrays, lets Ceres
 * change those arrays in place, writes them back into the problem and only then judges each
 * observation. AdjustPose holds the points still and solves for a single pose with its own small
 * least-squares loop. Both judge with SquaredError against the same bound, so their inlier flags
 * mean the same thing.
 */
#include "platform/vision/bundle_adjustment.h"

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>

namespace vision {

namespace {

// Compared with squared errors in sigmas; its square root, about 2.45 sigmas, is where the Huber
// loss starts to flatten.
constexpr double kInlierChi2 = 5.991;  // 95 % of a 2D Gaussian error

// Residual of one observation for Ceres' automatic differentiation: the pose block is an
// angle-axis rotation followed by a translation, the point block is x, y, z.
struct Reprojection {
  Reprojection(const Intrinsics& k, const Eigen::Vector2d& pixel, double sigma)
      : fx(k.fx), fy(k.fy), cx(k.cx), cy(k.cy), u(pixel.x()), v(pixel.y()), inverseSigma(1.0 / sigma) {}

  template <class T>
  bool operator()(const T* const pose, const T* const point, T* residual) const {
    T p[3];
    ceres::AngleAxisRotatePoint(pose, point, p);
    p[0] += pose[3];
    p[1] += pose[4];
    p[2] += pose[5];
    // A point at or behind the camera has no usable projection. Zero residuals carry zero
    // derivatives, so it pulls on nothing, while returning false would report the evaluation as
    // failed. SquaredError still marks such an observation as an outlier.
    if (p[2] <= T(1e-6)) {
      residual[0] = residual[1] = T(0);
      return true;
    }
    residual[0] = (T(fx) * p[0] / p[2] + T(cx) - T(u)) * T(inverseSigma);
    residual[1] = (T(fy) * p[1] / p[2] + T(cy) - T(v)) * T(inverseSigma);
    return true;
  }

  double fx, fy, cx, cy, u, v, inverseSigma;
};

// The order must match what Reprojection reads: rotation at 0 to 2, translation at 3 to 5. A
// quarter turn about z gives (0, 0, 1.571) for the rotation.
std::array<double, 6> ToParameters(const RigidTransform& t) {
  std::array<double, 6> out{};
  const Eigen::AngleAxisd aa(t.r);
  const Eigen::Vector3d v = aa.axis() * aa.angle();
  out = {v.x(), v.y(), v.z(), t.t.x(), t.t.y(), t.t.z()};
  return out;
}

RigidTransform FromParameters(const std::array<double, 6>& p) {
  RigidTransform t;
  const Eigen::Vector3d v(p[0], p[1], p[2]);
  const double angle = v.norm();
  // A near-zero vector has no axis, and dividing by its length could yield NaN.
  t.r = angle > 1e-12 ? Eigen::AngleAxisd(angle, v / angle).toRotationMatrix() : Eigen::Matrix3d::Identity();
  t.t = {p[3], p[4], p[5]};
  return t;
}

// Squared error in sigmas: a miss of (3, 4) pixels at sigma 2 gives 25 / 4 = 6.25, just over the
// inlier bound. A point not in front of the camera gets a value far beyond it.
double SquaredError(const Intrinsics& k, const RigidTransform& pose, const Eigen::Vector3d& point,
                    const Eigen::Vector2d& pixel, double sigma) {
  const Eigen::Vector3d p = pose.Apply(point);
  if (p.z() <= 1e-6) return 1e12;
  const Eigen::Vector2d e(k.fx * p.x() / p.z() + k.cx - pixel.x(), k.fy * p.y() / p.z() + k.cy - pixel.y());
  return e.squaredNorm() / (sigma * sigma);
}

// d exp(w) R / dw at w = 0 applied to a point q: -[q]x.
Eigen::Matrix3d Skew(const Eigen::Vector3d& q) {
  Eigen::Matrix3d s;
  s << 0, -q.z(), q.y(), q.z(), 0, -q.x(), -q.y(), q.x(), 0;
  return s;
}

}  // namespace

std::vector<bool> AdjustBundle(BundleProblem& problem) {
  // Ceres keeps raw pointers into these arrays. Map nodes don't move, and both maps are declared
  // before the Ceres problem, so they outlive it.
  std::map<std::int64_t, std::array<double, 6>> poses;
  for (const auto& [id, view] : problem.views) poses[id] = ToParameters(view.worldToCamera);
  std::map<std::int64_t, std::array<double, 3>> points;
  for (const auto& [id, p] : problem.points) points[id] = {p.x(), p.y(), p.z()};

  ceres::Problem::Options options;
  ceres::Problem ceresProblem(options);
  const double huber = std::sqrt(kInlierChi2);
  for (const BundleProblem::Observation& o : problem.observations) {
    auto pose = poses.find(o.view);
    auto point = points.find(o.point);
    // An observation naming an unknown view or point adds no residual, and is reported as false at
    // the end.
    if (pose == poses.end() || point == points.end()) continue;
    // The Ceres problem owns the cost and loss objects and deletes them.
    ceresProblem.AddResidualBlock(new ceres::AutoDiffCostFunction<Reprojection, 2, 6, 3>(
                                      new Reprojection(problem.camera, o.pixel, o.sigma)),
                                  new ceres::HuberLoss(huber), pose->second.data(), point->second.data());
  }
  for (auto& [id, pose] : poses) {
    // A view without observations was never added as a block, and Ceres aborts when asked to fix
    // an unknown one.
    if (ceresProblem.HasParameterBlock(pose.data()) && problem.views[id].fixed)
      ceresProblem.SetParameterBlockConstant(pose.data());
  }
  if (ceresProblem.NumResidualBlocks() > 0) {
    ceres::Solver::Options solverOptions;
    // Each residual joins one pose and one point, so the points can be eliminated first, leaving a
    // much smaller system over the poses.
    solverOptions.linear_solver_type = ceres::SPARSE_SCHUR;
    solverOptions.max_num_iterations = problem.iterations;
    solverOptions.num_threads = 1;
    solverOptions.logging_type = ceres::SILENT;
    solverOptions.minimizer_progress_to_stdout = false;
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions, &ceresProblem, &summary);
  }
  for (auto& [id, view] : problem.views) {
    // Fixed views skip the round trip through angle-axis and keep their exact matrices.
    if (!view.fixed) view.worldToCamera = FromParameters(poses[id]);
  }
  for (auto& [id, p] : problem.points) {
    const auto& q = points[id];
    p = {q[0], q[1], q[2]};
  }
  std::vector<bool> inliers;
  inliers.reserve(problem.observations.size());
  for (const BundleProblem::Observation& o : problem.observations) {
    auto view = problem.views.find(o.view);
    auto point = problem.points.find(o.point);
    inliers.push_back(view != problem.views.end() && point != problem.points.end() &&
                      SquaredError(problem.camera, view->second.worldToCamera, point->second, o.pixel,
                                   o.sigma) <= kInlierChi2);
  }
  return inliers;
}

// Needs a pixel and a nonzero sigma for each point. When it gives up, all flags are false, but
// `pose` keeps the steps already taken.
std::vector<bool> AdjustPose(const Intrinsics& camera, const std::vector<Eigen::Vector3d>& points,
                             const std::vector<Eigen::Vector2d>& pixels, const std::vector<double>& sigmas,
                             RigidTransform& pose) {
  const std::size_t n = points.size();
  std::vector<bool> inlier(n, true);
  const double huber = std::sqrt(kInlierChi2);
  // Gauss-Newton with Huber weights; the outliers are set aside between rounds and looked at again.
  for (int round = 0; round < 4; ++round) {
    for (int iteration = 0; iteration < 8; ++iteration) {
      Eigen::Matrix<double, 6, 6> h = Eigen::Matrix<double, 6, 6>::Zero();
      Eigen::Matrix<double, 6, 1> g = Eigen::Matrix<double, 6, 1>::Zero();
      int used = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!inlier[i]) continue;
        const Eigen::Vector3d p = pose.Apply(points[i]);
        if (p.z() <= 1e-6) continue;
        const double iz = 1.0 / p.z();
        const double w0 = 1.0 / sigmas[i];
        const Eigen::Vector2d e((camera.fx * p.x() * iz + camera.cx - pixels[i].x()) * w0,
                                (camera.fy * p.y() * iz + camera.cy - pixels[i].y()) * w0);
        Eigen::Matrix<double, 2, 3> dProj;
        dProj << camera.fx * iz, 0, -camera.fx * p.x() * iz * iz, 0, camera.fy * iz,
            -camera.fy * p.y() * iz * iz;
        dProj *= w0;
        // Left perturbation: p' = exp(w) p + dt, so dp/dw = -[p]x, dp/dt = I.
        Eigen::Matrix<double, 2, 6> j;
        j.leftCols<3>() = -dProj * Skew(p);
        j.rightCols<3>() = dProj;
        const double norm = e.norm();
        // Beyond the threshold the weight falls with distance: an error of 4.9 sigmas counts about
        // half.
        const double w = norm <= huber ? 1.0 : huber / norm;
        h += w * j.transpose() * j;
        g += w * j.transpose() * e;
        ++used;
      }
      if (used < 6) return std::vector<bool>(n, false);
      const Eigen::Matrix<double, 6, 1> step = h.ldlt().solve(-g);
      if (!step.allFinite()) return std::vector<bool>(n, false);
      const Eigen::Vector3d w = step.head<3>();
      const double angle = w.norm();
      const Eigen::Matrix3d dr = angle > 1e-12 ? Eigen::AngleAxisd(angle, w / angle).toRotationMatrix()
                                               : Eigen::Matrix3d::Identity();
      pose.r = dr * pose.r;
      // The step rotates the already transformed point, so the old translation turns with it
      // before the shift is added.
      pose.t = dr * pose.t + step.tail<3>();
      // Stops once the step is shorter than 1e-6.
      if (step.squaredNorm() < 1e-12) break;
    }
    // Re-orthonormalise against drift from the small steps.
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(pose.r, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // Dropping the singular values leaves the orthogonal matrix nearest to the accumulated
    // product.
    pose.r = svd.matrixU() * svd.matrixV().transpose();
    // Tests every point, including those left out of this round, so one rejected under a poor
    // early pose can return.
    for (std::size_t i = 0; i < n; ++i)
      inlier[i] = SquaredError(camera, pose, points[i], pixels[i], sigmas[i]) <= kInlierChi2;
  }
  return inlier;
}

}  // namespace vision
