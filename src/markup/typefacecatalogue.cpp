/*
 * Turns a fixed table of typeface rows into a nested popup menu and answers whether a given text
 * is one of the names in that table. The menu is built in one pass that compares each row with the
 * one before it, so the order of the rows alone decides the shape of the tree. A chosen entry
 * passes its name through a callback, which the typesetting panel uses to fill its typeface field.
 * Both functions read the same constant table and keep no other state, so they can be called in
 * any order.
 */
#include "typefacecatalogue.h"

#include <QMenu>
#include <string_view>

namespace tovi {
namespace {

// One entry of the catalogue: its top-level group, its subgroup (or none), the name it puts
// into the typeface field, and its caption when that differs from the name.
struct TypefaceRow {
    // Title of the top-level menu, compared as a whole string with the previous row's. Rows of one
    // group must stay together: a title that came back after another group would open a second
    // menu of the same title.
    const char16_t *group;
    // Null puts the entry straight into the group's menu. Within one group such rows have to come
    // before those with a subgroup, because a null here does not lead back out of a submenu
    // already open.
    const char16_t *subgroup;
    // The text that reaches the callback and that isCatalogueTypeface compares with, whatever the
    // menu shows.
    const char16_t *name;
    // Null shows the name itself. The row named ゴナUかなC is shown with full-width letters as ゴナＵかなＣ,
    // yet choosing it still yields ゴナUかなC.
    const char16_t *caption = nullptr;
};

// In menu order; consecutive rows of one group (and subgroup) make up that menu.
const TypefaceRow kCatalogue[] = {
    {u"明朝体", u"石井明朝体", u"LM-NKL"},
    {u"明朝体", u"石井明朝体", u"LM-NKS"},
    {u"明朝体", u"石井明朝体", u"LM-OKL"},
    {u"明朝体", u"石井明朝体", u"LM-KPT"},
    {u"明朝体", u"石井明朝体", u"LM-KPY"},
    {u"明朝体", u"石井明朝体", u"MM-A-NKL"},
    {u"明朝体", u"石井明朝体", u"MM-A-NKS"},
    {u"明朝体", u"石井明朝体", u"MM-A-OKL"},
    {u"明朝体", u"石井明朝体", u"MM-A-OKS"},
    {u"明朝体", u"石井明朝体", u"BM-A-NKL"},
    {u"明朝体", u"石井明朝体", u"BM-A-OKL"},
    {u"明朝体", u"石井明朝体", u"EM-A-NKL"},
    {u"明朝体", u"石井明朝体", u"EM-A-OKL"},
    {u"明朝体", u"石井明朝体", u"YM"},
    {u"明朝体", u"本蘭明朝体", u"LHM"},
    {u"明朝体", u"本蘭明朝体", u"MHM"},
    {u"明朝体", u"本蘭明朝体", u"DHM"},
    {u"明朝体", u"本蘭明朝体", u"DBHM"},
    {u"明朝体", u"本蘭明朝体", u"BHM"},
    {u"明朝体", u"本蘭明朝体", u"EHM"},
    {u"明朝体", u"本蘭明朝体", u"HHM"},
    {u"明朝体", u"大蘭明朝体", u"UM"},
    {u"明朝体", u"大蘭明朝体", u"UM-NKL"},
    {u"明朝体", u"大蘭明朝体", u"UM-OKL"},
    {u"明朝体", u"大蘭明朝体", u"UM-D"},
    {u"明朝体", u"大蘭明朝体", u"UM-C"},
    {u"明朝体", u"その他の明朝体", u"BL"},
    {u"明朝体", u"その他の明朝体", u"BBL"},
    {u"明朝体", u"その他の明朝体", u"BRA"},
    {u"明朝体", u"その他の明朝体", u"EONL-KL"},
    {u"明朝体", u"その他の明朝体", u"EONL-KS"},
    {u"明朝体", u"その他の明朝体", u"ILM-A"},
    {u"明朝体", u"その他の明朝体", u"ISNM"},
    {u"明朝体", u"その他の明朝体", u"LS"},
    {u"明朝体", u"その他の明朝体", u"LHNL"},
    {u"明朝体", u"その他の明朝体", u"MHNL"},
    {u"明朝体", u"その他の明朝体", u"MKNL-KL"},
    {u"明朝体", u"その他の明朝体", u"MKNL-KS"},
    {u"明朝体", u"その他の明朝体", u"MKRL"},
    {u"明朝体", u"その他の明朝体", u"NL-A"},
    {u"明朝体", u"その他の明朝体", u"RA"},
    {u"明朝体", u"その他の明朝体", u"SHM"},
    {u"明朝体", u"その他の明朝体", u"YSEM"},
    {u"ゴシック体", u"石井ゴシック体", u"LG-N"},
    {u"ゴシック体", u"石井ゴシック体", u"MG-A-KL"},
    {u"ゴシック体", u"石井ゴシック体", u"MG-A-KS"},
    {u"ゴシック体", u"石井ゴシック体", u"DG-KL"},
    {u"ゴシック体", u"石井ゴシック体", u"DG-KS"},
    {u"ゴシック体", u"石井ゴシック体", u"DG-L"},
    {u"ゴシック体", u"石井ゴシック体", u"BG-A-KL"},
    {u"ゴシック体", u"石井ゴシック体", u"BG-A-KS"},
    {u"ゴシック体", u"石井ゴシック体", u"EG-KL"},
    {u"ゴシック体", u"石井ゴシック体", u"EG-KS"},
    {u"ゴシック体", u"石井丸ゴシック体", u"LR"},
    {u"ゴシック体", u"石井丸ゴシック体", u"MR"},
    {u"ゴシック体", u"石井丸ゴシック体", u"BR"},
    {u"ゴシック体", u"ファン蘭", u"BFN"},
    {u"ゴシック体", u"ファン蘭", u"EFN"},
    {u"ゴシック体", u"ファン蘭", u"OFN"},
    {u"ゴシック体", u"ファン蘭", u"OSFN"},
    {u"ゴシック体", u"ゴーシャ", u"ゴーシャE"},
    {u"ゴシック体", u"ゴーシャ", u"ゴーシャU"},
    {u"ゴシック体", u"ゴーシャ", u"ゴーシャO"},
    {u"ゴシック体", u"ゴーシャ", u"ゴーシャOS"},
    {u"ゴシック体", u"その他のゴシック体", u"BF"},
    {u"ゴシック体", u"その他のゴシック体", u"IBG"},
    {u"ゴシック体", u"その他のゴシック体", u"ISNG"},
    {u"ゴシック体", u"その他のゴシック体", u"YEG-L"},
    {u"ゴナ *", nullptr, u"ゴナL"},
    {u"ゴナ *", nullptr, u"ゴナM"},
    {u"ゴナ *", nullptr, u"ゴナD"},
    {u"ゴナ *", nullptr, u"ゴナDB"},
    {u"ゴナ *", nullptr, u"ゴナB"},
    {u"ゴナ *", nullptr, u"ゴナE"},
    {u"ゴナ *", nullptr, u"ゴナH"},
    {u"ゴナ *", nullptr, u"ゴナU"},
    {u"ゴナ *", nullptr, u"ゴナO"},
    {u"ゴナ *", nullptr, u"ゴナOS"},
    {u"ゴナ *", nullptr, u"ゴナIN"},
    {u"ゴナ *", nullptr, u"ゴナLB"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナLかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナMかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナDかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナDBかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナBかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナEかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナHかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなO", u"ゴナUかなO"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナLかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナMかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナDかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナDBかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナBかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナEかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナHかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなW", u"ゴナUかなW"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナLかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナMかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナDかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナDBかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナBかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナEかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナHかなC"},
    {u"ゴナ * かな *", u"ゴナ * かなC", u"ゴナUかなC", u"ゴナＵかなＣ"},
    {u"ナール *", nullptr, u"ナール"},
    {u"ナール *", nullptr, u"ナールL"},
    {u"ナール *", nullptr, u"ナールM"},
    {u"ナール *", nullptr, u"ナールD"},
    {u"ナール *", nullptr, u"ナールDB"},
    {u"ナール *", nullptr, u"ナールE"},
    {u"ナール *", nullptr, u"ナールO"},
    {u"ナール *", nullptr, u"ナールOS"},
    {u"ナール *", nullptr, u"ナールSH"},
    {u"ゴカール *", nullptr, u"ゴカールL", u"ゴカールＬ"},
    {u"ゴカール *", nullptr, u"ゴカールM"},
    {u"ゴカール *", nullptr, u"ゴカールD"},
    {u"ゴカール *", nullptr, u"ゴカールDB"},
    {u"ゴカール *", nullptr, u"ゴカールB"},
    {u"ゴカール *", nullptr, u"ゴカールE"},
    {u"ゴカール *", nullptr, u"ゴカールH"},
    {u"ゴカール *", nullptr, u"ゴカールU"},
    {u"スーボ *", nullptr, u"スーボ"},
    {u"スーボ *", nullptr, u"スーボB"},
    {u"スーボ *", nullptr, u"スーボO"},
    {u"スーボ *", nullptr, u"スーボOB"},
    {u"スーボ *", nullptr, u"スーボOS"},
    {u"スーボ *", nullptr, u"スーボOSB"},
    {u"ロゴライン *", nullptr, u"ロゴラインE"},
    {u"ロゴライン *", nullptr, u"ロゴラインEB"},
    {u"ロゴライン *", nullptr, u"ロゴラインEC"},
    {u"ロゴライン *", nullptr, u"ロゴラインU"},
    {u"ロゴライン *", nullptr, u"ロゴラインUB"},
    {u"ロゴライン *", nullptr, u"ロゴラインUC"},
    {u"石井教科書体", nullptr, u"LT-A"},
    {u"石井教科書体", nullptr, u"MT-A"},
    {u"石井教科書体", nullptr, u"BT-A"},
    {u"淡古印", nullptr, u"AL-KL"},
    {u"淡古印", nullptr, u"AL-KS"},
    {u"艶かな", nullptr, u"K-LTU-KL"},
    {u"艶かな", nullptr, u"K-LTU-KS"},
    {u"艶かな", nullptr, u"K-MTU-KL"},
    {u"艶かな", nullptr, u"K-MTU-KS"},
    {u"艶かな", nullptr, u"K-BTU-KL"},
    {u"艶かな", nullptr, u"K-BTU-KS"},
    {u"艶かな", nullptr, u"K-ETU-KL"},
    {u"艶かな", nullptr, u"K-ETU-KS"},
    {u"その他の書体", nullptr, u"BNFE"},
    {u"その他の書体", nullptr, u"CMR"},
    {u"その他の書体", nullptr, u"DRYU"},
    {u"その他の書体", nullptr, u"EDA"},
    {u"その他の書体", nullptr, u"ENA"},
    {u"その他の書体", nullptr, u"EEMN"},
    {u"その他の書体", nullptr, u"EKZ"},
    {u"その他の書体", nullptr, u"IFE"},
    {u"その他の書体", nullptr, u"LNFE"},
    {u"その他の書体", nullptr, u"LUMR"},
    {u"その他の書体", nullptr, u"LOKU"},
    {u"その他の書体", nullptr, u"織田勘亭流"},
    {u"その他の書体", nullptr, u"イナひげ"},
    {u"その他の書体", nullptr, u"カソゴL"},
    {u"その他の書体", nullptr, u"けんじ勘亭流"},
    {u"その他の書体", nullptr, u"けんじ隷書"},
    {u"その他の書体", nullptr, u"鈴江戸"},
    {u"その他の書体", nullptr, u"スーシャL"},
    {u"その他の書体", nullptr, u"スーシャB"},
    {u"その他の書体", nullptr, u"ナーカン"},
    {u"その他の書体", nullptr, u"創拳蘭"},
    {u"その他の書体", nullptr, u"ナウMU"},
    {u"その他の書体", nullptr, u"ナカゴしゃれ"},
    {u"その他の書体", nullptr, u"ナミン"},
    {u"その他の書体", nullptr, u"ボカッシイG"},
    {u"その他の書体", nullptr, u"ミンカール"},
    {u"その他の書体", nullptr, u"ラボゴ"},
    {u"E**-**", nullptr, u"E01-44"},
    {u"E**-**", nullptr, u"E03-34A"},
    {u"E**-**", nullptr, u"E07-24"},
    {u"E**-**", nullptr, u"E07-32"},
    {u"E**-**", nullptr, u"E15-24"},
    {u"E**-**", nullptr, u"E16-04"},
    {u"E**-**", nullptr, u"E16-05"},
    {u"E**-**", nullptr, u"E16-24"},
    {u"E**-**", nullptr, u"E16-25"},
    {u"E**-**", nullptr, u"E16-44"},
    {u"E**-**", nullptr, u"E16-84"},
    {u"E**-**", nullptr, u"E17-54"},
    {u"E**-**", nullptr, u"E18-24"},
    {u"E**-**", nullptr, u"E20-44"},
    {u"E**-**", nullptr, u"E20-74"},
    {u"E**-**", nullptr, u"E30-24"},
    {u"E**-**", nullptr, u"E30-44"},
    {u"E**-**", nullptr, u"E42-44"},
    {u"E**-**", nullptr, u"E44-44"},
    {u"E**-**", nullptr, u"E58-44"},
    {u"E***-**", nullptr, u"E100-24"},
    {u"E***-**", nullptr, u"E100-32"},
    {u"E***-**", nullptr, u"E100-34"},
    {u"E***-**", nullptr, u"E100-42"},
    {u"E***-**", nullptr, u"E100-44"},
    {u"E***-**", nullptr, u"E100-84"},
    {u"E***-**", nullptr, u"E101-14"},
    {u"E***-**", nullptr, u"E101-15"},
    {u"E***-**", nullptr, u"E101-24"},
    {u"E***-**", nullptr, u"E101-25"},
    {u"E***-**", nullptr, u"E101-34"},
    {u"E***-**", nullptr, u"E101-44"},
};

} // namespace

// Submenus and entries hang below the returned menu in Qt's object tree and go with it; the menu
// itself belongs to `parent`, or to the caller when that is null. Nothing is shown here: the
// caller pops the menu up. `choose` must hold a function, since an empty std::function throws when
// an entry is triggered.
QMenu *buildTypefaceCatalogue(QWidget *parent, const std::function<void(const QString &)> &choose)
{
    auto *catalogue = new QMenu(parent);
    // Views of the previous row's literals, which live as long as the program, so nothing is
    // copied. Both start empty, and as no group title is empty, the first row always opens a group
    // and sets the two pointers below before they are used.
    std::u16string_view lastGroup, lastSubgroup;
    QMenu *group = nullptr;
    // The menu that takes the next entry: the current group, or its subgroup once one is open.
    QMenu *target = nullptr;
    for (const TypefaceRow &row : kCatalogue) {
        // One side is a view, so this compares text and not addresses. After ゴナLB the title
        // changes from "ゴナ *" to "ゴナ * かな *", which is enough to open a new menu.
        if (row.group != lastGroup) {
            lastGroup = row.group;
            // Forgetting the subgroup makes the new group open its own submenu even if its first
            // subgroup has the same title as the last one.
            lastSubgroup = {};
            group = catalogue->addMenu(QString::fromUtf16(row.group));
            target = group;
        }
        // The null test has to come first, as a string view must not be made from a null pointer.
        // LM-NKL opens 石井明朝体, the rows down to YM reuse it, and LHM opens 本蘭明朝体 beside it in the
        // same 明朝体 menu.
        if (row.subgroup && row.subgroup != lastSubgroup) {
            lastSubgroup = row.subgroup;
            target = group->addMenu(QString::fromUtf16(row.subgroup));
        }
        const QString name = QString::fromUtf16(row.name);
        // Qt reads an & in a menu text as the mark of a shortcut letter, so a caption that needs
        // one must double it.
        QAction *entry = target->addAction(QString::fromUtf16(row.caption ? row.caption : row.name));
        // Keeps the name readable from the action too, where its text may be the differing
        // caption.
        entry->setData(name);
        // Both are captured by value because the entry is triggered long after this call, when the
        // caller's function object and the loop's `name` are gone. With the catalogue as context,
        // the connection ends when the menu is destroyed.
        QObject::connect(entry, &QAction::triggered, catalogue, [choose, name] { choose(name); });
    }
    return catalogue;
}

// An exact match, with case and character width counting and no trimming: ゴナUかなC is found, while
// its caption ゴナＵかなＣ, the group title "ゴナ *" and an empty text are not.
bool isCatalogueTypeface(QStringView name)
{
    // A plain scan from the top, as the table is in menu order and not sorted for searching.
    for (const TypefaceRow &row : kCatalogue)
        if (name == QStringView(row.name)) return true;
    return false;
}

} // namespace tovi
