#include "imbrel/windows/itemdialogs.h"

#include <cstring>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/itempanel.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t DIALOG_WHITE = 0xFFFFFFFFu;
constexpr int DIALOG_ALIGN_CENTRE = 2;

}  // namespace

ItemConfirmPanel::ItemConfirmPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

void ItemConfirmPanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    addChild(new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, DIALOG_WHITE),
             ID_OK);
    addChild(new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, DIALOG_WHITE),
             ID_CANCEL);
    line1_ = new Vantrel::GULabel(nullptr, 0, 70, width_, 12, 0, 0, DIALOG_WHITE);
    addChild(line1_, ID_LINE1);
    line2_ = new Vantrel::GULabel(nullptr, 0, 90, width_, 12, 0, 0, DIALOG_WHITE);
    addChild(line2_, ID_LINE2);
    updateTransform();
}

void ItemConfirmPanel::showLines(const char* first, const char* second) {
    if (line1_) line1_->setText(first, DIALOG_ALIGN_CENTRE);
    if (line2_) line2_->setText(second, DIALOG_ALIGN_CENTRE);
    updateTransform();
    setVisible(true);
}

void ItemConfirmPanel::openUpgrade(const uint8_t (&record)[12]) {
    mode_ = UPGRADE;
    std::memcpy(record_, record, sizeof record_);
    if (findUpgrade(RecordBytes::i32(record_, 4)) == nullptr) return;
    showLines(tooltipText("이 아이템을 업그레이드 하시겠습니까?").c_str(), "");
}

void ItemConfirmPanel::openDestroy(uint8_t sourceKind, uint8_t slot) {
    mode_ = DESTROY;
    destroyKind_ = sourceKind;
    destroySlot_ = slot;
    showLines(tooltipText("해당 주머니의 아이템은 부수어집니다.").c_str(),
              tooltipText("이 아이템을 부수어도 괜찮겠습니까?").c_str());
}

void ItemConfirmPanel::close() {
    std::memset(record_, 0, sizeof record_);
    destroyKind_ = destroySlot_ = 0;
    mode_ = NONE;
    if (line1_) line1_->setText("", 0);
    if (line2_) line2_->setText("", 0);
    setVisible(false);
}

void ItemConfirmPanel::cancel() {
    MessageNotifier::instance().setPending(false);
    close();
}

bool ItemConfirmPanel::onControl(int id) {
    if (id == ID_CANCEL) {
        cancel();
        return true;
    }
    if (id != ID_OK) return false;
    if (mode_ == UPGRADE) {
        if (UpgradeProcessPanel* animation = MainWindow::existingPart(&MainWindow::upgradeProcessPanel))
            animation->start(record_);
    } else if (mode_ == DESTROY) {
        MessageNotifier& notifier = MessageNotifier::instance();
        const bool waiting = notifier.isPending();
        ItemActionManager::instance().requestDestroy(destroyKind_, destroySlot_);
        // The destroy reply empties the bag slot but leaves its item on the mouse: once the request
        // is out, the lifted item goes back, and the reply then empties the slot it went back to.
        const bool sent = !waiting && notifier.isPending();
        if (sent && destroyKind_ == ItemActionManager::SOURCE_BAG)
            if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel))
                inventory->returnHeldItem(1);
    } else {
        return true;
    }
    setVisible(false);
    return true;
}
