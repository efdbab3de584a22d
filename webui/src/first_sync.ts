// The first module the page evaluates (main.ts imports it first): the first full sync starts while
// the rest of the page's modules are evaluated and mounted. The torrent store takes it for its first pass.
import { EngineApi } from './api/engine_api';

EngineApi.startFirstSync();
