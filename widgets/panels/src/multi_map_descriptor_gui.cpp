/*
 * Edits a map of like items through a list of names with buttons and, below it, a child panel that
 * holds the items' own editors. Rows, naturally sorted keys and descriptors are tied together by
 * position: with k nested descriptors, row r owns the child panel's descriptors k*r to k*r+k-1.
 * set() fills the list and the panel from a value. Edits travel back through changed(), which
 * posts an event; OnParamsEvent then copies the panel's map into m_value and informs the base
 * class, and updateNameList relabels the rows afterwards. List and notebook selection follow one
 * another, with comparisons that stop the exchange once they agree.
 */
#include "multi_map_descriptor_gui.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <boost/function.hpp>

#include <wx/aui/auibook.h>
#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <ci/descriptors.h>
#include <ci/param.h>
#include <controls/graphic_layout.h>

#include "panels/params_panel.h"

#include "controls_creator.h"
#include "layout_helpers.h"
#include "params_panel_event.h"
#include "resource_images.h"

namespace OrvaneWidgets {

namespace {

// Takes the key, the zero-based row, the item's value and the name to fill, and returns true when
// it supplied a name. any_cast needs this exact type in the descriptor; a callable stored under
// another type is passed over.
typedef boost::function<bool(const std::string&, int, const boost::any&, std::wstring&)>
    ListNameCallback;
// Receives the keys of the upper and the lower row, after their values have changed places.
typedef boost::function<void(const std::string&, const std::string&)> SwapCallback;

// Natural order: runs of digits compare as numbers, everything else byte by byte.
bool naturalLess(const std::string& a, const std::string& b) {
    // "item 2" sorts before "item 10": the runs "2" and "10" have one and two significant digits,
    // so their lengths decide. Comparing digit runs as text, without converting them, means that
    // long numbers cannot overflow.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            size_t si = a.find_first_not_of('0', i), sj = b.find_first_not_of('0', j);
            // An all-zero run that ends the text gives npos, and becomes an empty number here. "0"
            // and "00" therefore count as equal at this point.
            si = std::min(si == std::string::npos ? ei : si, ei);
            sj = std::min(sj == std::string::npos ? ej : sj, ej);
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0)
                return c < 0;
            // Equal numbers written with different numbers of zeros still need a fixed order: "7"
            // comes before "07".
            if (ei - i != ej - j)
                return ei - i < ej - j;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One text is used up, so the one with less left over comes first: "item" before "item 1".
    return a.size() - i < b.size() - j;
}

std::string numbered(const std::string& text, int n) { return text + " " + std::to_string(n); }

std::wstring numbered(const std::wstring& text, int n) { return text + L" " + std::to_wstring(n); }

// The number of a key made of `bind`, a blank and a positive number; 0 for any other key.
long keyNumber(const std::string& key, const std::string& bind) {
    // With `bind` "item", "item 12" gives 12, while "item12", "item x" and "items 3" give 0.
    if (key.size() <= bind.size() + 1 || key.compare(0, bind.size(), bind) != 0 ||
        key[bind.size()] != ' ')
        return 0;
    const std::string digits = key.substr(bind.size() + 1);
    // At most nine digits are accepted, so the result, and the next number after it, fit a 32-bit
    // int.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
        return 0;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// The width of the list's client area. A list that has not been shown yet may answer a client
// area of almost nothing; its own width less its frame stands in then.
int columnWidth(wxListCtrl* list) {
    // For example, a client width of 4 in a list 198 wide inside its frame is less than 99, so 198
    // is used. A client area narrowed only by a scroll bar stays above half and is taken as it is.
    const int client = list->GetClientSize().x;
    const int outer = list->GetSize().x - 2 * list->GetWindowBorderSize().x;
    return client < outer / 2 ? outer : client;
}

}  // namespace

// The map's own byte order would put "item 10" before "item 2". The rows are filled and later
// relabelled in this order, so both must take their keys from here. The entry under
// ci::kDescriptorName is not an item and gets no row.
std::vector<std::string> multiMapItemKeys(const any_map& value) {
    std::vector<std::string> keys;
    for (const auto& entry : value)
        if (entry.first != ci::kDescriptorName)
            keys.push_back(entry.first);
    std::stable_sort(keys.begin(), keys.end(), naturalLess);
    return keys;
}

MultiMapDescriptorGUI::MultiMapDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                             const wxString& resourcesPath)
    : ParamDescriptorGUI(args.withoutAlternatives()),
      m_resourcesPath(resourcesPath),
      m_pSubPanel(nullptr) {
    Bind(ORVANE_PARAMS_PANEL_EVT, &MultiMapDescriptorGUI::OnParamsEvent, this);
}

// Returned by value because the list may live in the local `storage`. Its size is the number of
// descriptors that each row owns.
std::vector<any_map> MultiMapDescriptorGUI::itemDescriptors() const {
    std::vector<any_map> storage;
    return *getSubDescriptors(m_descriptor, storage);
}

// Afterwards the value surely holds an any_map, which set() relies on: anything else is replaced
// by the "default" map, or by an empty map if there is none.
void MultiMapDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<any_map>(&value))
        return;
    any_map def;
    ci::get_param<any_map>("default", m_descriptor, def);
    value = def;
}

// -1 means no selected row or no list yet, so callers that test for a negative row need no
// separate check of m_pList.
long MultiMapDescriptorGUI::selectedRow() const {
    return m_pList ? m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

void MultiMapDescriptorGUI::selectRow(long row) {
    if (m_pList && row >= 0 && row < m_pList->GetItemCount())
        m_pList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// ClearAll removes the columns together with the rows, and a report list without a column shows no
// items.
void MultiMapDescriptorGUI::resetColumn() {
    m_pList->InsertColumn(0, wxListItem());
    m_pList->SetColumnWidth(0, columnWidth(m_pList));
}

// Tries the callback, then the item's own "name" if the descriptor allows it, then the
// descriptor's name with a number. Only the first two return true. The index counts from zero, so
// index 0 with the name "Lamp" gives "Lamp 1".
bool MultiMapDescriptorGUI::getListName(const std::string& key, int index,
                                        const boost::any& value, std::wstring& name) const {
    any_map::const_iterator callback = m_descriptor.find("__list_name_callback__");
    if (callback != m_descriptor.end()) {
        if (const ListNameCallback* f = boost::any_cast<ListNameCallback>(&callback->second)) {
            std::wstring given;
            if ((*f)(key, index, value, given)) {
                name = given;
                return true;
            }
        }
    }
    bool fromParameters = false;
    ci::get_param<bool>("__list_name_from_par__", m_descriptor, fromParameters);
    if (fromParameters)
        if (const any_map* item = boost::any_cast<any_map>(&value))
            if (ci::get_param("name", *item, name))
                return true;
    std::wstring base;
    ci::get_param("name", m_descriptor, base);
    name = numbered(base, index + 1);
    return false;
}

void MultiMapDescriptorGUI::set(const boost::any& value) {
    boost::any copy = value;
    checkValue(copy);
    // A reference into `copy`, which must therefore stay unchanged until the list and the panel
    // are filled; m_value takes it over at the end.
    const any_map& held = boost::any_cast<const any_map&>(copy);
    if (m_pList) {
        m_pList->ClearAll();
        resetColumn();
    }
    const std::vector<any_map> sub = itemDescriptors();
    const std::vector<std::string> keys = multiMapItemKeys(held);
    std::vector<any_map> items;
    for (const std::string& key : keys) {
        // Each key gets its own copy of all nested descriptors, bound to that key. The number in
        // the name counts descriptors and not keys: two keys with two descriptors each give the
        // numbers 1 to 4.
        for (const any_map& d : sub) {
            any_map item = d;
            item["bind"] = key;
            std::wstring name;
            ci::get_param("name", item, name);
            item["name"] = numbered(name, static_cast<int>(items.size()) + 1);
            items.push_back(item);
        }
        if (m_pList) {
            std::wstring row;
            getListName(key, m_pList->GetItemCount(), held.at(key), row);
            m_pList->InsertItem(m_pList->GetItemCount(), row);
        }
    }
    if (m_pList && m_pList->GetItemCount() > 0 && selectedRow() != 0)
        selectRow(0);
    if (m_pSubPanel) {
        m_pSubPanel->setDescriptorsInternal(items, held);
        m_pSubPanel->setParametersInternal(held, true);
    }
    // Here "default" is read as text, the key of the row to select. If the value has no such key,
    // the selection made above is cleared.
    std::string selected;
    if (m_pList && ci::get_param("default", m_descriptor, selected) && !selected.empty()) {
        std::vector<std::string>::const_iterator it =
            std::find(keys.begin(), keys.end(), selected);
        if (it != keys.end())
            selectRow(it - keys.begin());
        else if (selectedRow() >= 0)
            m_pList->SetItemState(selectedRow(), 0, wxLIST_STATE_SELECTED);
    }
    m_value = copy;
}

void MultiMapDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pList)
        corner = m_pList->GetPosition();
}

void MultiMapDescriptorGUI::enableInputs(bool enable) {
    if (m_pSubPanel)
        m_pSubPanel->enableInputs(enable);
    // These stay null until createGUI has built them, which it does in one sub-panel mode only.
    wxWindow* const windows[] = {m_pList, m_pAddButton, m_pRemoveButton, m_pUpButton,
                                 m_pDownButton};
    for (wxWindow* w : windows)
        if (w)
            w->Enable(enable);
}

void MultiMapDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                      const ParamDescriptorGUIStyle& style, int row, int col) {
    const std::vector<any_map> sub = itemDescriptors();
    bool readOnly = false;
    ci::get_param<bool>("read_only", m_descriptor, readOnly);
    wxSize listSize;
    getSize(m_descriptor, "__list_size__", listSize);
    if (listSize == wxDefaultSize)
        listSize = wxSize(200, 100);
    // In the other modes no control is made, which is why the remaining methods check their
    // pointers.
    if (style.m_subPanelsMode != 1)
        return;
    OrvaneParamsPanel* owner = dynamic_cast<OrvaneParamsPanel*>(getParentPanel());
    // Without a known parent panel, the owner is looked for two levels above `parent`. It may
    // still be null, and the child panel then gets flags 0.
    if (!owner && parent->GetParent())
        owner = dynamic_cast<OrvaneParamsPanel*>(parent->GetParent()->GetParent());
    // The editor goes into the parent's own sizer, not into the grid passed in, so `parent` must
    // already have one; `sizer`, `row` and `col` are not used.
    wxSizer* pageSizer = parent->GetSizer();
    const int border = style.m_controlsBorder;
    boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout();

    // Pairs with the spacer added at the end: equal stretch above and below keeps the contents
    // centred vertically.
    if (style.m_bCenterVertical)
        pageSizer->AddStretchSpacer(1);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    m_pList = new wxListCtrl(parent, -1, wxDefaultPosition, listSize,
                             wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &MultiMapDescriptorGUI::OnList, this);
    m_pList->InsertColumn(0, wxListItem());
    m_pList->Enable(!readOnly);
    // Vertical boxes centre only across; the toolkit refuses vertical centring in them.
    column->Add(m_pList, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, border);
    m_pList->SetColumnWidth(0, columnWidth(m_pList));
    // The list gets its final size only when its page is laid out; the column follows it.
    m_pList->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skipping lets the list's own size handling run as well.
        event.Skip();
        if (m_pList && m_pList->GetColumnCount() > 0)
            m_pList->SetColumnWidth(0, columnWidth(m_pList));
    });

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    // One row per button: where to store it, its image, its click handler and its sizer flags. The
    // loop below treats all four alike, so a new button needs a row here, and also a place in the
    // layout loop and in enableInputs.
    struct Button {
        wxBitmapButton** member;
        const char* image;
        void (MultiMapDescriptorGUI::*handler)(wxCommandEvent&);
        int flags;
    };
    const Button specs[] = {
        {&m_pAddButton, "Icons/paramsPanelPlus.png", &MultiMapDescriptorGUI::OnAdd,
         wxEXPAND | wxLEFT},
        {&m_pRemoveButton, "Icons/paramsPanelMinus.png", &MultiMapDescriptorGUI::OnRemove,
         wxEXPAND | wxRIGHT},
        {&m_pUpButton, "Icons/paramsPanelUp.png", &MultiMapDescriptorGUI::OnMoveUp, wxEXPAND},
        {&m_pDownButton, "Icons/paramsPanelDown.png", &MultiMapDescriptorGUI::OnMoveDown,
         wxEXPAND},
    };
    for (const Button& b : specs) {
        wxBitmapButton* button =
            new wxBitmapButton(parent, -1, loadResourceBitmap(m_resourcesPath, b.image),
                               wxDefaultPosition, wxSize(32, -1), 0);
        button->Bind(wxEVT_BUTTON, b.handler, this);
        button->Enable(!readOnly);
        buttons->Add(button, 0, b.flags, border);
        *b.member = button;
    }
    if (layout) {
        layout->initControl(static_cast<wxWindow*>(m_pList));
        for (wxBitmapButton* button : {m_pAddButton, m_pRemoveButton, m_pUpButton, m_pDownButton})
            layout->initControl(button);
    }
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, border);
    pageSizer->Add(column, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, border);

    // A repeated createGUI call replaces the earlier child panel, so pointers to the old one must
    // not be kept.
    if (m_pSubPanel)
        m_pSubPanel->Destroy();
    m_pSubPanel = new OrvaneParamsPanel(
        parent, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, owner ? owner->getFlags() : 0,
        style.m_flow, style.m_subPanelsMode, style.m_controlsBorder, style.m_notebookBorder,
        "OrvaneParamsPanel", style, m_buttonCallback);
    m_pSubPanel->SetBackgroundColour(parent->GetBackgroundColour());
    m_pSubPanel->setParentParamsPanel(owner);
    m_pSubPanel->setResourcesPath(m_resourcesPath);
    // Edits in the child panel arrive in changed() and page changes in notebookSelChanged(). Until
    // set() supplies a value, the panel shows the nested descriptors without any item keys.
    m_pSubPanel->setParamsChangedCallback([this]() { changed(); });
    m_pSubPanel->setPageChangedCallback([this](int page) { notebookSelChanged(page); });
    m_pSubPanel->setUnitsManager(m_pUnitsManager);
    m_pSubPanel->setDescriptorsInternal(sub, any_map());
    pageSizer->Add(m_pSubPanel, 0, wxEXPAND, border);
    if (style.m_bCenterVertical)
        pageSizer->AddStretchSpacer(1);
    m_usedRows = 1;
    m_usedCols = 4;
}

// Both steps are queued on this object and run later, in this order. The panel's map is thus read
// after the current handler has finished, and the names are refreshed only once OnParamsEvent has
// renewed m_value.
void MultiMapDescriptorGUI::changed() {
    OrvaneParamsPanelEvent later(OrvaneParamsPanelEvent::VALUE_CHANGED, ORVANE_PARAMS_PANEL_EVT, 0);
    AddPendingEvent(later);
    CallAfter(&MultiMapDescriptorGUI::updateNameList);
}

void MultiMapDescriptorGUI::OnParamsEvent(OrvaneParamsPanelEvent& event) {
    if (event.getCommand() != OrvaneParamsPanelEvent::VALUE_CHANGED)
        return;
    if (m_pSubPanel) {
        // The child panel keeps the described items only; the value's own name stays.
        any_map value = m_pSubPanel->rootMap();
        if (const any_map* held = boost::any_cast<any_map>(&m_value)) {
            any_map::const_iterator name = held->find(ci::kDescriptorName);
            if (name != held->end() && !value.count(ci::kDescriptorName))
                value[ci::kDescriptorName] = name->second;
        }
        m_value = value;
    }
    // The base version is called on purpose: this class's changed() would post the same event
    // again and never come to rest.
    ParamDescriptorGUI::changed();
}

void MultiMapDescriptorGUI::updateNameList() {
    const any_map* held = boost::any_cast<any_map>(&m_value);
    if (!m_pList || !held)
        return;
    const std::vector<std::string> keys = multiMapItemKeys(*held);
    // Keys and rows are paired by position, and the loop ends with the shorter side, so a list and
    // a value of different lengths do no harm here.
    for (size_t c = 0; c < keys.size() && static_cast<int>(c) < m_pList->GetItemCount(); ++c) {
        std::wstring name;
        getListName(keys[c], static_cast<int>(c), held->at(keys[c]), name);
        m_pList->SetItemText(static_cast<long>(c), name);
    }
}

// The comparison with the selected row ends the exchange: selecting a row leads to OnList, which
// may turn the page and bring control back here.
void MultiMapDescriptorGUI::notebookSelChanged(int page) {
    if (m_pList && page >= 0 && page < m_pList->GetItemCount() && selectedRow() != page)
        selectRow(page);
}

void MultiMapDescriptorGUI::OnList(wxListEvent& event) {
    event.Skip();
    wxAuiNotebook* notebook =
        m_pSubPanel ? m_pSubPanel->getControlsCreator().getSubPanelsNotebook() : nullptr;
    const long row = event.GetIndex();
    // A row without a page is ignored, and a page already shown is not selected again.
    if (notebook && row >= 0 && row < static_cast<long>(notebook->GetPageCount()) &&
        row != notebook->GetSelection())
        notebook->SetSelection(static_cast<size_t>(row));
}

void MultiMapDescriptorGUI::OnAdd(wxCommandEvent& event) {
    if (!m_pSubPanel || !m_pList) {
        event.Skip();
        return;
    }
    std::vector<any_map> items = m_pSubPanel->getDescriptors();
    const std::string bind = ci::textOf(m_descriptor, "bind");
    // Numbered after every numbered item, so that the natural order of the keys is the order
    // in which the rows were added.
    long highest = 0;
    for (const any_map& d : items)
        highest = std::max(highest, keyNumber(ci::textOf(d, "bind"), bind));
    // The panel's map is searched as well as the descriptors, since it may hold a numbered key
    // that no descriptor is bound to. With "item 1" and "item 3" present, the highest is 3 and the
    // new key is "item 4"; the gap at 2 is not refilled.
    for (const auto& entry : m_pSubPanel->rootMap())
        highest = std::max(highest, keyNumber(entry.first, bind));
    int n = static_cast<int>(highest);
    std::string key;
    std::wstring rowName;
    bool named = false;
    for (;;) {
        ++n;
        key = numbered(bind, n);
        named = getListName(key, n - 1, boost::any(), rowName);
        bool bound = false;
        for (const any_map& d : items)
            if (ci::textOf(d, "bind") == key)
                bound = true;
        if (!bound)
            break;
    }
    for (const any_map& d : itemDescriptors()) {
        any_map item = d;
        item["bind"] = key;
        std::wstring name;
        ci::get_param("name", item, name);
        item["name"] = numbered(name, n);
        items.push_back(item);
    }
    any_map values;
    // Builds defaults for all items, old ones included. The loop further down lays the panel's
    // present values over them, so in effect only the new item keeps its defaults.
    ci::makeDefault(values, ci::ParameterMapVector(items), false, true);
    if (named)
        getListName(key, n, values.count(key) ? values[key] : boost::any(), rowName);
    m_pList->InsertItem(m_pList->GetItemCount(), rowName);
    for (const auto& entry : m_pSubPanel->rootMap())
        values[entry.first] = entry.second;
    m_pSubPanel->setDescriptors(items, values);
    // Selected only after the panel has its new descriptors, because OnList ignores a row beyond
    // the notebook's last page.
    selectRow(m_pList->GetItemCount() - 1);
    changed();
    event.Skip();
}

void MultiMapDescriptorGUI::OnRemove(wxCommandEvent& event) {
    event.Skip();
    // Read before DeleteItem, which takes the selection away with the row.
    const long row = selectedRow();
    if (row < 0 || !m_pSubPanel)
        return;
    m_pList->DeleteItem(row);
    const size_t k = itemDescriptors().size();
    std::vector<any_map> items = m_pSubPanel->getDescriptors();
    // With two descriptors per item, row 1 covers positions 2 and 3. The limits keep the range
    // inside the list when it is shorter than expected. The other items keep their keys: after
    // "item 2" of three goes, "item 1" and "item 3" remain.
    const size_t first = std::min(items.size(), k * static_cast<size_t>(row));
    const size_t last = std::min(items.size(), first + k);
    items.erase(items.begin() + first, items.begin() + last);
    const any_map values = m_pSubPanel->rootMap();
    m_pSubPanel->setDescriptors(items, values);
    changed();
}

void MultiMapDescriptorGUI::OnMoveUp(wxCommandEvent& event) {
    event.Skip();
    const long row = selectedRow();
    if (row <= 0 || !m_pSubPanel)
        return;
    // swapItems rebuilds both rows and so loses their selection; the moved item is selected again
    // at its new place.
    swapItems(row);
    selectRow(row - 1);
    // ChangeSelection turns the page without sending page events, unlike SetSelection.
    if (wxAuiNotebook* notebook = m_pSubPanel->getControlsCreator().getSubPanelsNotebook())
        notebook->ChangeSelection(static_cast<size_t>(row - 1));
    changed();
}

void MultiMapDescriptorGUI::OnMoveDown(wxCommandEvent& event) {
    event.Skip();
    const long row = selectedRow();
    if (row < 0 || row + 1 >= m_pList->GetItemCount() || !m_pSubPanel)
        return;
    // Moving row r down is the same exchange as moving row r + 1 up: for row 1 of three, rows 1
    // and 2 change places and row 2 is selected.
    swapItems(row + 1);
    selectRow(row + 1);
    if (wxAuiNotebook* notebook = m_pSubPanel->getControlsCreator().getSubPanelsNotebook())
        notebook->ChangeSelection(static_cast<size_t>(row + 1));
    changed();
}

void MultiMapDescriptorGUI::swapItems(int row) {
    if (!m_pList || !m_pSubPanel || row < 1 || row >= m_pList->GetItemCount())
        return;
    const wxString upper = m_pList->GetItemText(row - 1), lower = m_pList->GetItemText(row);
    // The lower row goes first, so that the index of the upper one stays valid; the rows are put
    // back in ascending order for the same reason.
    m_pList->DeleteItem(row);
    m_pList->DeleteItem(row - 1);
    m_pList->InsertItem(row - 1, lower);
    m_pList->InsertItem(row, upper);

    const size_t k = itemDescriptors().size();
    const std::vector<any_map>& items = m_pSubPanel->getDescriptors();
    if (k == 0 || k * static_cast<size_t>(row) >= items.size())
        return;
    // All descriptors of an item share one key, so the first of its block is enough. The keys are
    // copied as strings because `items` refers to the panel's own list, and the panel is given new
    // parameters below.
    const std::string first = ci::textOf(items[k * (row - 1)], "bind");
    const std::string second = ci::textOf(items[k * row], "bind");
    any_map values = m_pSubPanel->rootMap();
    // The keys stay where they are and only the values move, which keeps the natural order matched
    // to the rows: "item 1" = A and "item 2" = B become "item 1" = B and "item 2" = A. A key
    // missing from the map is created here with an empty value.
    std::swap(values[first], values[second]);
    m_pSubPanel->setParameters(values);
    any_map::const_iterator callback = m_descriptor.find("__swap_callback__");
    if (callback != m_descriptor.end())
        if (const SwapCallback* f = boost::any_cast<SwapCallback>(&callback->second))
            (*f)(first, second);
}

}  // namespace OrvaneWidgets
