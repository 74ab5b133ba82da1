#pragma once
// ar-cloud: the map and recognition service (`serve`) and the operator's commands on its database
// (`targets add|list|remove`, `maps list|remove`).

#include <iosfwd>

namespace arcloud {

int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace arcloud
