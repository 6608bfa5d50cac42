export { SyncEngine, HEARTBEAT_MS, RETRY_DELAYS_MS, SIGN_OUT_PUSH_MS, type SignOutResult, type SyncEngineOptions } from "./engine.ts";
export { INITIAL_STATUS, type SyncStatus, type StatusListener } from "./status.ts";
export { isNetworkFailure } from "./failures.ts";
