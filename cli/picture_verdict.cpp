/*
 * Passes the picture's bytes to the JPEG checker and copies its verdict, the offset and the
 * message into the damage record used by the camera code.
 */
#include "cli/picture_verdict.h"

#include "jpeg/picture_check.h"

Vc0706::TPictureDamage CheckPicture(const QByteArray& picture) {
    const ::TPictureCheck check =
        ::CheckPicture(reinterpret_cast<const unsigned char*>(picture.constData()),
                       static_cast<std::size_t>(picture.size()));
    Vc0706::TPictureDamage damage;
    damage.Damaged = check.Damaged;
    damage.At = static_cast<uint32_t>(check.Offset);
    damage.Reason = QString::fromStdString(check.Message);
    return damage;
}
