#include "imbrel/effect/effectattachments.h"

namespace {

EffectAttachments* installedAttachments = nullptr;

}  // namespace

EffectAttachments& EffectAttachments::current() {
    static EffectAttachments none;
    return installedAttachments ? *installedAttachments : none;
}

void EffectAttachments::install(EffectAttachments* attachments) {
    installedAttachments = attachments;
}
