// Dense mesh blocks from the planes motion tracking found: a block a plane, its outline fanned into
// triangles, a new version only when the outline changes.

#include <gtest/gtest.h>

#include "platform/ar/plane_mesh_source.h"

namespace {

TEST(PlaneMeshSourceTest, EachPlaneOutlineBecomesABlockThatGrowsWithIt) {
  ar::CameraMotion motion;
  ar::PlaneMeshSource source([&] { return motion; });
  EXPECT_TRUE(source.Blocks().empty());
  const std::vector<engine::Vector3> floor = {{0, -1.4f, 0}, {2, -1.4f, 0}, {2, -1.4f, 2}, {0, -1.4f, 2}};
  motion.planeOutlines = {floor, {{0, 0, 3}, {1, 0, 3}, {1, 1, 3}}};
  const auto& blocks = source.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].id, 1u);
  EXPECT_EQ(blocks[1].id, 2u);
  ASSERT_EQ(blocks[0].vertices.size(), 5u);
  EXPECT_EQ(blocks[0].vertices[4], engine::Vector3(1, -1.4f, 1)) << "the fan's centre";
  EXPECT_EQ(blocks[0].indices.size(), 12u);
  EXPECT_EQ(blocks[1].indices.size(), 9u);
  for (std::uint32_t index : blocks[0].indices) EXPECT_LT(index, 5u);
  const int version = blocks[0].version;
  // The same outline again: no new version; grown: a new one.
  source.Blocks();
  EXPECT_EQ(source.Blocks()[0].version, version);
  motion.planeOutlines[0].push_back({-1, -1.4f, 1});
  EXPECT_EQ(source.Blocks()[0].version, version + 1);
  EXPECT_EQ(source.Blocks()[0].vertices.size(), 6u);
  EXPECT_EQ(source.Blocks()[1].version, blocks[1].version);
}

}  // namespace
