/*
 * Gathers the pages of projects in a local list and installs it after the last one, so an error on
 * page 3 discards pages 1 and 2 instead of showing part of the list.
 */
#include "server_sync/projects.h"

#include "server_sync/credentials.h"
#include "server_sync/pb/pb.h"
#include "server_sync/timer.h"

namespace wrenfield::sync {

void load_projects(App& app) {
  AppState& state = app.app_state();
  auto credentials = Credentials::from(state);
  if (!credentials) return;

  std::vector<SelectableProject> collected;
  for (std::uint32_t page = 1;; ++page) {
    auto answer = pb::list_selectable_projects(*credentials->http, credentials->server, credentials->token, page);
    if (!answer) {
      report_error(app, answer.error().message);
      return;
    }
    std::ranges::move(answer->items, std::back_inserter(collected));
    // The count comes from the latest answer; 0 or 1 ends the loop after page 1.
    if (page >= answer->total_pages) break;
  }
  state.projects.set(std::move(collected));
  state.projects_loaded.set(true);
  state.changes.bump();
}

}  // namespace wrenfield::sync
