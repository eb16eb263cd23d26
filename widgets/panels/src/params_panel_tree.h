#pragma once
// Item data of the parameter panel's tree of nested maps (tree mode): the "bind" of the nested
// map that the item stands for; empty for the root item.
#include <string>

#include <wx/treebase.h>

namespace OrvaneWidgets {

class StringTreeItemData : public wxTreeItemData {
public:
    explicit StringTreeItemData(const std::string& bind) : m_string(bind) {}
    const std::string& get() const { return m_string; }

private:
    std::string m_string;
};

}  // namespace OrvaneWidgets
