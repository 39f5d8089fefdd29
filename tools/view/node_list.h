// The nodes that offer a view in a directory.
#pragma once

#include <string>
#include <vector>

struct NodeView {
  std::string path;
  std::string status;  // the screen's last row (the status line while a call is on), squeezed
};

// Every socket in dir and in its subdirectories one level down (a node directory each) that
// answers with a screen, in name order.
std::vector<NodeView> list_node_views(const std::string& dir);
