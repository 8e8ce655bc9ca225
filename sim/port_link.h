#pragma once
// A fixed path for the simulator's line: a symbolic link to its device that
// lives as long as the program, so a user can type the same port every time.

#include <string>

namespace sim {

class TPortLink {
  public:
    TPortLink() = default;
    ~TPortLink();  // removes the link
    TPortLink(const TPortLink&) = delete;
    TPortLink& operator=(const TPortLink&) = delete;

    // Makes path a symbolic link to target. An existing path is replaced only
    // when it is such a link already: to target itself, or to a pseudo-terminal
    // that is gone (left by a simulator that was killed). Anything else is
    // refused; false and the reason in error.
    bool Create(const std::string& path, const std::string& target, std::string& error);
    // Removes the link, unless something else has taken its place meanwhile.
    void Remove();
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string target_;
};

// The target of a symbolic link; empty when path is no symbolic link.
std::string LinkTarget(const std::string& path);

}  // namespace sim
