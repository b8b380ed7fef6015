// How a step that can fail says why: empty when it succeeded, otherwise one
// message naming the file (and line or field) and what is wrong.
#pragma once

#include <string>

using Problem = std::string;
