#pragma once

#include <string>
#include <string_view>

namespace tesselite {

// "metafile-0123456789abcdef": what the picture files of the metafile named `metafile_i` are
// named after. Its last name component, then a hash of its path (links resolved, however it
// is named) and of the working folder, whose files its rows name: metafiles of one name in
// other folders, or one metafile run on other folders' files, never give a picture the same
// name, while the parts of a run, which share both, give the same.
std::string picture_stem(const std::string& metafile_i);

// Whether `name_i` is the name of one of the picture files of the metafile whose
// picture_stem is `stem_i`: "STEM-rowN-states.dot", "STEM-rowN-setK.dot" or
// "STEM-rowN-setK-spacetime.png".
bool is_picture_name(std::string_view name_i, std::string_view stem_i);

}  // namespace tesselite
