#pragma once
// `ar-pack new`: content the module loads, made from a glTF model and a target picture: the model's
// archive with the template the model viewer needs, its picture beside it, and its entry in the content
// configuration of an app data folder.

#include <iosfwd>
#include <string>

namespace arpack {

struct NewContent {
  std::string name;
  std::string modelPath;    // a .glb, or a .gltf with its side files beside it
  std::string picturePath;  // a .png or .jpg
  // The width the picture is printed at, in metres, for the model's size in print.
  float printedWidth = 0.09f;
  bool locked = false;
  std::string appDataFolder;
};

// Writes APP/ar_files/models/NAME/NAME (the archive) and NAME.png or NAME.jpg (the picture), and adds NAME
// to APP/ar_files/mivoArConfig.json, creating it or keeping its other entries. The model stands on the
// picture, centred, its largest horizontal side 80 % of the picture's width. Prints what it did. Returns
// 0; 2 for a bad name, option or input file, 1 for a model the module would refuse or work that failed,
// with a message on `err` saying what to do. Nothing stored changes on a failure.
int New(const NewContent& content, std::ostream& out, std::ostream& err);

}  // namespace arpack
