/*
 * Hands the command line and the standard streams to arcloud::Run and exits with the status it
 * returns.
 */
#include <iostream>

#include "tools/ar-cloud/ar_cloud.h"

int main(int argc, char** argv) {
  return arcloud::Run(argc, argv, std::cout, std::cerr);
}
