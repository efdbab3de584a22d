export { EngineApi } from './engine_api';
export type { EngineApiType } from './engine_api';
export { API_BASE, ApiError, ENGINE_REPLY_TIMEOUT_MS, EngineTimeout, set_api_root } from './request';
export type { Params } from './request';
export type { AddOptions, Category, MainData, QueueOperation, SearchPlugin, SearchResult, Torrent } from './types';
