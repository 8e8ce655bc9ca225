#pragma once
// The text boxes that fill without end while a mode runs keep only their
// latest lines, so a long run does not grow the tool's memory.

constexpr int MemoLineLimit = 2000;
