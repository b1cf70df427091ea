#pragma once

namespace kw::store {

/// Opens the process's link to the virtualisation platform's MySQL database on [rtsp] clouddeskip
/// port 3306 (database "ovirt_development", account [rtsp] clouddesk_username / clouddesk_password)
/// and holds it for the life of the process. Every failure is silent.
void OpenVirtLink();

/// True when the link's connection is open.
bool VirtLinkOpen();

}  // namespace kw::store
