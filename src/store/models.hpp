#pragma once

#include "runtime/result.hpp"

namespace kw::store {

/// Opens the database, migrates the user, desk and control tables and creates the default account
/// from [http] default_username / default_password. Fails only when the database cannot be opened.
Status InitModels();

}  // namespace kw::store
