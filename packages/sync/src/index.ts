export { SyncEngine, HEARTBEAT_MS, RETRY_DELAYS_MS, type SyncEngineOptions } from "./engine.ts";
export { INITIAL_STATUS, type SyncStatus, type StatusListener } from "./status.ts";
export { isNetworkFailure } from "./failures.ts";
