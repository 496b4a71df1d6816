"""Server modules: each file registers the model methods a module adds to the server. A seed
lists the modules installed ("modules"); methods of other modules are refused as Odoo refuses
unknown methods."""

from . import erp_views  # noqa: F401
from . import erp_lists  # noqa: F401  (after erp_views: it serves the form arches too)
from . import plm_client  # noqa: F401
from . import plm_forms  # noqa: F401  (after erp_lists: it serves the plm module's named views)
from . import sorvane  # noqa: F401
from . import product_bom  # noqa: F401
from . import document_mirror  # noqa: F401
from . import plm_search  # noqa: F401  (after plm_client and plm_forms: it answers some of their calls)
