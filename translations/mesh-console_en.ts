<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>4800</source>
        <translation>4800</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>HEX接收</source>
        <translation>Hex RX</translation>
    </message>
    <message>
        <source>HEX发送</source>
        <translation>Hex TX</translation>
    </message>
    <message>
        <source>自动换行</source>
        <translation>New line</translation>
    </message>
    <message>
        <source>时间戳和分包</source>
        <translation>Time stamps</translation>
    </message>
    <message>
        <source>3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B</source>
        <translation>3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B</translation>
    </message>
    <message>
        <source>网络密钥</source>
        <translation>Network key</translation>
    </message>
    <message>
        <source>应用密钥</source>
        <translation>App key</translation>
    </message>
    <message>
        <source>开始扫描组网</source>
        <translation>Scan and provision</translation>
    </message>
    <message>
        <source>LED1</source>
        <translation>LED1</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>节点地址  灯   亮度              控制</source>
        <translation>Node       LED  Level         Control</translation>
    </message>
    <message>
        <source>设置应用密钥</source>
        <translation>Set app key</translation>
    </message>
    <message>
        <source>读取应用密钥</source>
        <translation>Read app key</translation>
    </message>
    <message>
        <source>设置网络密钥</source>
        <translation>Set net key</translation>
    </message>
    <message>
        <source>获取网络密钥</source>
        <translation>Read net key</translation>
    </message>
    <message>
        <source>Dravik-更多低功耗蓝牙模块：www.dravik.example</source>
        <translation>Dravik - more BLE modules: www.dravik.example</translation>
    </message>
    <message>
        <source>LED 全开</source>
        <translation>All LEDs on</translation>
    </message>
    <message>
        <source>LED 全关</source>
        <translation>All LEDs off</translation>
    </message>
    <message>
        <source>删除节点</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>设置亮度</source>
        <translation>Set level</translation>
    </message>
    <message>
        <source>删除网关存储信息</source>
        <translation>Clear gateway</translation>
    </message>
    <message>
        <source>删除订阅</source>
        <translation>Unsubscribe</translation>
    </message>
    <message>
        <source>设置订阅</source>
        <translation>Subscribe</translation>
    </message>
    <message>
        <source>C000</source>
        <translation>C000</translation>
    </message>
    <message>
        <source>组控开灯</source>
        <translation>Group on</translation>
    </message>
    <message>
        <source>组控关灯</source>
        <translation>Group off</translation>
    </message>
    <message>
        <source>定时发送</source>
        <translation>Every</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>清除窗口</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>获取节点地址</source>
        <translation>Node address</translation>
    </message>
    <message>
        <source>获取本模块MAC地址</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>设置模块发射功率</source>
        <translation>Set TX power</translation>
    </message>
    <message>
        <source>获取模块发射功率</source>
        <translation>Read TX power</translation>
    </message>
    <message>
        <source>8dbm</source>
        <translation>8dbm</translation>
    </message>
    <message>
        <source>4dbm</source>
        <translation>4dbm</translation>
    </message>
    <message>
        <source>0dbm</source>
        <translation>0dbm</translation>
    </message>
    <message>
        <source>-4dbm</source>
        <translation>-4dbm</translation>
    </message>
    <message>
        <source>-10dbm</source>
        <translation>-10dbm</translation>
    </message>
    <message>
        <source>获取模块软件版本</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>Factory reset</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>11</source>
        <translation>11</translation>
    </message>
    <message>
        <source>12</source>
        <translation>12</translation>
    </message>
    <message>
        <source>13</source>
        <translation>13</translation>
    </message>
    <message>
        <source>14</source>
        <translation>14</translation>
    </message>
    <message>
        <source>15</source>
        <translation>15</translation>
    </message>
    <message>
        <source>16</source>
        <translation>16</translation>
    </message>
    <message>
        <source>17</source>
        <translation>17</translation>
    </message>
    <message>
        <source>18</source>
        <translation>18</translation>
    </message>
    <message>
        <source>19</source>
        <translation>19</translation>
    </message>
    <message>
        <source>20</source>
        <translation>20</translation>
    </message>
    <message>
        <source>21</source>
        <translation>21</translation>
    </message>
    <message>
        <source>22</source>
        <translation>22</translation>
    </message>
    <message>
        <source>23</source>
        <translation>23</translation>
    </message>
    <message>
        <source>24</source>
        <translation>24</translation>
    </message>
    <message>
        <source>25</source>
        <translation>25</translation>
    </message>
    <message>
        <source>26</source>
        <translation>26</translation>
    </message>
    <message>
        <source>27</source>
        <translation>27</translation>
    </message>
    <message>
        <source>28</source>
        <translation>28</translation>
    </message>
    <message>
        <source>29</source>
        <translation>29</translation>
    </message>
    <message>
        <source>30</source>
        <translation>30</translation>
    </message>
    <message>
        <source>31</source>
        <translation>31</translation>
    </message>
    <message>
        <source>32</source>
        <translation>32</translation>
    </message>
    <message>
        <source>33</source>
        <translation>33</translation>
    </message>
    <message>
        <source>34</source>
        <translation>34</translation>
    </message>
    <message>
        <source>35</source>
        <translation>35</translation>
    </message>
    <message>
        <source>36</source>
        <translation>36</translation>
    </message>
    <message>
        <source>37</source>
        <translation>37</translation>
    </message>
    <message>
        <source>38</source>
        <translation>38</translation>
    </message>
    <message>
        <source>39</source>
        <translation>39</translation>
    </message>
    <message>
        <source>40</source>
        <translation>40</translation>
    </message>
    <message>
        <source>41</source>
        <translation>41</translation>
    </message>
    <message>
        <source>42</source>
        <translation>42</translation>
    </message>
    <message>
        <source>43</source>
        <translation>43</translation>
    </message>
    <message>
        <source>44</source>
        <translation>44</translation>
    </message>
    <message>
        <source>45</source>
        <translation>45</translation>
    </message>
    <message>
        <source>46</source>
        <translation>46</translation>
    </message>
    <message>
        <source>47</source>
        <translation>47</translation>
    </message>
    <message>
        <source>48</source>
        <translation>48</translation>
    </message>
    <message>
        <source>49</source>
        <translation>49</translation>
    </message>
    <message>
        <source>50</source>
        <translation>50</translation>
    </message>
    <message>
        <source>51</source>
        <translation>51</translation>
    </message>
    <message>
        <source>52</source>
        <translation>52</translation>
    </message>
    <message>
        <source>53</source>
        <translation>53</translation>
    </message>
    <message>
        <source>54</source>
        <translation>54</translation>
    </message>
    <message>
        <source>55</source>
        <translation>55</translation>
    </message>
    <message>
        <source>56</source>
        <translation>56</translation>
    </message>
    <message>
        <source>57</source>
        <translation>57</translation>
    </message>
    <message>
        <source>58</source>
        <translation>58</translation>
    </message>
    <message>
        <source>59</source>
        <translation>59</translation>
    </message>
    <message>
        <source>60</source>
        <translation>60</translation>
    </message>
    <message>
        <source>61</source>
        <translation>61</translation>
    </message>
    <message>
        <source>62</source>
        <translation>62</translation>
    </message>
    <message>
        <source>63</source>
        <translation>63</translation>
    </message>
    <message>
        <source>64</source>
        <translation>64</translation>
    </message>
    <message>
        <source>65</source>
        <translation>65</translation>
    </message>
    <message>
        <source>66</source>
        <translation>66</translation>
    </message>
    <message>
        <source>67</source>
        <translation>67</translation>
    </message>
    <message>
        <source>68</source>
        <translation>68</translation>
    </message>
    <message>
        <source>69</source>
        <translation>69</translation>
    </message>
    <message>
        <source>70</source>
        <translation>70</translation>
    </message>
    <message>
        <source>71</source>
        <translation>71</translation>
    </message>
    <message>
        <source>72</source>
        <translation>72</translation>
    </message>
    <message>
        <source>73</source>
        <translation>73</translation>
    </message>
    <message>
        <source>74</source>
        <translation>74</translation>
    </message>
    <message>
        <source>75</source>
        <translation>75</translation>
    </message>
    <message>
        <source>76</source>
        <translation>76</translation>
    </message>
    <message>
        <source>77</source>
        <translation>77</translation>
    </message>
    <message>
        <source>78</source>
        <translation>78</translation>
    </message>
    <message>
        <source>79</source>
        <translation>79</translation>
    </message>
    <message>
        <source>80</source>
        <translation>80</translation>
    </message>
    <message>
        <source>81</source>
        <translation>81</translation>
    </message>
    <message>
        <source>82</source>
        <translation>82</translation>
    </message>
    <message>
        <source>83</source>
        <translation>83</translation>
    </message>
    <message>
        <source>84</source>
        <translation>84</translation>
    </message>
    <message>
        <source>85</source>
        <translation>85</translation>
    </message>
    <message>
        <source>86</source>
        <translation>86</translation>
    </message>
    <message>
        <source>87</source>
        <translation>87</translation>
    </message>
    <message>
        <source>88</source>
        <translation>88</translation>
    </message>
    <message>
        <source>89</source>
        <translation>89</translation>
    </message>
    <message>
        <source>90</source>
        <translation>90</translation>
    </message>
    <message>
        <source>91</source>
        <translation>91</translation>
    </message>
    <message>
        <source>92</source>
        <translation>92</translation>
    </message>
    <message>
        <source>93</source>
        <translation>93</translation>
    </message>
    <message>
        <source>94</source>
        <translation>94</translation>
    </message>
    <message>
        <source>95</source>
        <translation>95</translation>
    </message>
    <message>
        <source>96</source>
        <translation>96</translation>
    </message>
    <message>
        <source>97</source>
        <translation>97</translation>
    </message>
    <message>
        <source>98</source>
        <translation>98</translation>
    </message>
    <message>
        <source>99</source>
        <translation>99</translation>
    </message>
    <message>
        <source>节点地址</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>获取已入网节点</source>
        <translation>List nodes</translation>
    </message>
    <message>
        <source>获取亮度</source>
        <translation>Read level</translation>
    </message>
    <message>
        <source>1.获取节点地址</source>
        <translation>1.Node address</translation>
    </message>
    <message>
        <source>2.数据透传</source>
        <translation>2.Pass-through</translation>
    </message>
    <message>
        <source>3.设置发送功率</source>
        <translation>3.Set TX power</translation>
    </message>
    <message>
        <source>4.读取发射功率</source>
        <translation>4.Read TX power</translation>
    </message>
    <message>
        <source>5.获取软件版本号</source>
        <translation>5.Version</translation>
    </message>
    <message>
        <source>6.获取MAC地址</source>
        <translation>6.MAC address</translation>
    </message>
    <message>
        <source>7.重启模块</source>
        <translation>7.Restart</translation>
    </message>
    <message>
        <source>8.设置波特率</source>
        <translation>8.Set baud rate</translation>
    </message>
    <message>
        <source>9.读取波特率</source>
        <translation>9.Read baud rate</translation>
    </message>
    <message>
        <source>10.恢复出厂设置</source>
        <translation>10.Factory reset</translation>
    </message>
    <message>
        <source>1.获取应用密钥</source>
        <translation>1.Read app key</translation>
    </message>
    <message>
        <source>2.设置应用密钥</source>
        <translation>2.Set app key</translation>
    </message>
    <message>
        <source>3.获取网络密钥</source>
        <translation>3.Read net key</translation>
    </message>
    <message>
        <source>4.设置网络密钥</source>
        <translation>4.Set net key</translation>
    </message>
    <message>
        <source>5.开始组网</source>
        <translation>5.Scan</translation>
    </message>
    <message>
        <source>6.删除指定节点</source>
        <translation>6.Remove node</translation>
    </message>
    <message>
        <source>7.控制LED灯亮度</source>
        <translation>7.Set level</translation>
    </message>
    <message>
        <source>8.读取LED灯亮度</source>
        <translation>8.Read level</translation>
    </message>
    <message>
        <source>9.控制LED灯开关</source>
        <translation>9.On/off</translation>
    </message>
    <message>
        <source>10.组控灯亮度</source>
        <translation>10.Group level</translation>
    </message>
    <message>
        <source>11.获取节点订阅组号</source>
        <translation>11.Node groups</translation>
    </message>
    <message>
        <source>12.设置节点订阅</source>
        <translation>12.Subscribe</translation>
    </message>
    <message>
        <source>13.组控开关</source>
        <translation>13.Group on/off</translation>
    </message>
    <message>
        <source>14.删除订阅</source>
        <translation>14.Unsubscribe</translation>
    </message>
    <message>
        <source>15.清除网关信息</source>
        <translation>15.Clear gateway</translation>
    </message>
    <message>
        <source>网关专用指令</source>
        <translation>Gateway only</translation>
    </message>
    <message>
        <source>网关和节点共用指令</source>
        <translation>Gateway and node</translation>
    </message>
    <message>
        <source>组控灯亮度</source>
        <translation>Group level</translation>
    </message>
    <message>
        <source>获取节点订阅组号</source>
        <translation>Node groups</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>BLE_VARLO指令手册</source>
        <translation>BLE_VARLO commands</translation>
    </message>
    <message>
        <source>软件使用说明</source>
        <translation>How to use</translation>
    </message>
    <message>
        <source>查找内容</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>查找…</source>
        <translation>Find…</translation>
    </message>
    <message>
        <source>十六进制格式有误</source>
        <translation>Malformed hex</translation>
    </message>
    <message>
        <source>未找到</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>已从末尾继续</source>
        <translation>Wrapped to the end</translation>
    </message>
    <message>
        <source>已从开头继续</source>
        <translation>Wrapped to the start</translation>
    </message>
    <message>
        <source>提示：串口 %1 已重新打开<byte value="xd"/>
</source>
        <translation>Notice: serial port %1 reopened<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：串口 %1 已断开<byte value="xd"/>
</source>
        <translation>Notice: serial port %1 disconnected<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>保存日志…</source>
        <translation>Save log…</translation>
    </message>
    <message>
        <source>无法打开日志文件 %1（%2），本次不记录日志<byte value="xd"/>
</source>
        <translation>Cannot open the log file %1 (%2); this session is not logged<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>警告：已指定 --log-keys，日志文件和保存的日志中的密钥为明文<byte value="xd"/>
</source>
        <translation>Warning: --log-keys given; keys are in the clear in the log file and in saved logs<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>写入日志文件 %1 失败（%2），已停止记录日志<byte value="xd"/>
</source>
        <translation>Writing the log file %1 failed (%2); logging stopped<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：日志文件 %1 已被删除或替换，已在原路径新建文件继续记录<byte value="xd"/>
</source>
        <translation>Notice: the log file %1 was removed or replaced; logging goes on in a new file at that path<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>日志保存失败：%1（%2）<byte value="xd"/>
</source>
        <translation>Saving the log failed: %1 (%2)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>日志已保存：%1（%2 条记录）<byte value="xd"/>
</source>
        <translation>Log saved: %1 (%2 records)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Dravik-Tessavin-BLE_VARLO调试助手V1.0.0</source>
        <translation>Dravik-Tessavin-BLE_VARLO Test Console V1.0.0</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>串口打开失败</source>
        <translation>Could not open the serial port</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>发送字节数：</source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收字节数：</source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>参考《K42-VARLO使用手册》</source>
        <translation>See the K42-VARLO user manual.</translation>
    </message>
    <message>
        <source>参考《K42-BLE_VARLO_QRDS_V1.0.0使用手册》</source>
        <translation>See the K42-BLE_VARLO_QRDS_V1.0.0 user manual.</translation>
    </message>
    <message>
        <source>发-&gt;：</source>
        <translation>TX-&gt;: </translation>
    </message>
    <message>
        <source>收&lt;-：</source>
        <translation>RX&lt;-: </translation>
    </message>
    <message>
        <source>开始扫描组网中，等待15s....<byte value="xd"/>
</source>
        <translation>Scanning for devices to provision, waiting 15 s...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：没有扫描到可以入网的节点<byte value="xd"/>
</source>
        <translation>Notice: the scan found no device waiting to join<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：HEX发送内容有误，应为成对的十六进制数字，例如 AA 01 02<byte value="xd"/>
</source>
        <translation>Notice: the hex to send is malformed; it must be pairs of hex digits, e.g. AA 01 02<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：节点地址应为4位十六进制数，例如 0003<byte value="xd"/>
</source>
        <translation>Notice: the node address must be 4 hex digits, e.g. 0003<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：组地址应为4位十六进制数，例如 C000<byte value="xd"/>
</source>
        <translation>Notice: the group address must be 4 hex digits, e.g. C000<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：密钥应为32位十六进制数<byte value="xd"/>
</source>
        <translation>Notice: a key must be 32 hex digits<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>发射功率为：</source>
        <translation>Transmit power: </translation>
    </message>
    <message>
        <source>提示：%1未收到应答<byte value="xd"/>
</source>
        <translation>Notice: no answer to &quot;%1&quot;<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：获取已入网节点结束，共有 %1 个节点应答<byte value="xd"/>
</source>
        <translation>Notice: node list done, %1 node(s) answered<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：%1，%2<byte value="xd"/>
</source>
        <translation>Notice: %1, %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>原因：没有可用的串口，请插入串口设备</source>
        <translation>Reason: no serial port available; plug in a serial device</translation>
    </message>
    <message>
        <source>原因：没有这个设备（%1），可能已拔出</source>
        <translation>Reason: no such device (%1); it may have been unplugged</translation>
    </message>
    <message>
        <source>原因：没有权限访问 %1，请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），重新登录后再试</source>
        <translation>Reason: no permission to open %1; add the user to the dialout group (sudo usermod -aG dialout $USER) and log in again</translation>
    </message>
    <message>
        <source>原因：%1 正被其他程序占用</source>
        <translation>Reason: %1 is in use by another program</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>（进程 %1）</source>
        <translation> (process %1)</translation>
    </message>
    <message>
        <source>（进程 %1，%2）</source>
        <translation> (process %1, %2)</translation>
    </message>
    <message>
        <source>提示：网络端口写作 tcp://主机:端口 或 rfc2217://主机:端口<byte value="xd"/>
</source>
        <translation>Notice: a network port is written tcp://HOST:PORT or rfc2217://HOST:PORT<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>连接被拒绝（ser2net 是否在运行？）</source>
        <translation>connection refused (is ser2net running?)</translation>
    </message>
    <message>
        <source>找不到主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>主机无应答</source>
        <translation>no answer from the host</translation>
    </message>
    <message>
        <source>网络视图</source>
        <translation>Network view</translation>
    </message>
    <message>
        <source>日志文件 (*.log);;Wireshark 抓包文件 (*.pcapng);;所有文件 (*)</source>
        <translation>Log files (*.log);;Wireshark captures (*.pcapng);;All files (*)</translation>
    </message>
    <message>
        <source>无法打开抓包文件 %1（%2），本次不写抓包文件<byte value="xd"/>
</source>
        <translation>Cannot open the capture %1 (%2); no capture this session<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：串口 %1 已打开：模拟模块（mesh-module-sim），它收到的每一帧记在 %2<byte value="xd"/>
</source>
        <translation>Notice: serial port %1 opened: the simulated module (mesh-module-sim), which logs every frame it receives to %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：串口 %1 已打开<byte value="xd"/>
</source>
        <translation>Notice: serial port %1 opened<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：串口 %1 已断开，未发送<byte value="xd"/>
</source>
        <translation>Notice: serial port %1 disconnected, nothing sent<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>恢复出厂设置会清除模块保存的设置。
确定要恢复出厂设置吗？</source>
        <translation>A factory reset clears the settings the module keeps.
Restore the factory settings?</translation>
    </message>
    <message>
        <source>删除网关存储信息后，网关将忘记所有已入网的节点。
确定要删除网关存储信息吗？</source>
        <translation>Clearing the gateway&apos;s storage makes it forget every node it provisioned.
Clear the gateway&apos;s storage?</translation>
    </message>
    <message>
        <source>%1：模块现有的密钥将被替换为：
%2
确定要写入这个密钥吗？</source>
        <translation>%1: the key the module holds will be replaced by:
%2
Write this key?</translation>
    </message>
    <message>
        <source>提示：模块已确认%1<byte value="xd"/>
</source>
        <translation>Notice: the module confirmed &quot;%1&quot;<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：模块拒绝了%1（状态 %2）<byte value="xd"/>
</source>
        <translation>Notice: the module refused &quot;%1&quot; (status %2)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：%1已送达节点<byte value="xd"/>
</source>
        <translation>Notice: &quot;%1&quot; reached a node<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：%1<byte value="xd"/>
</source>
        <translation>Notice: %1<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>端口正忙</source>
        <translation>the port is busy</translation>
    </message>
    <message>
        <source>端口已被其他连接占用</source>
        <translation>the port is taken by another connection</translation>
    </message>
    <message>
        <source>端口已停用</source>
        <translation>the port is disabled</translation>
    </message>
    <message>
        <source>ser2net 无法打开串口设备</source>
        <translation>ser2net cannot open the device</translation>
    </message>
    <message>
        <source>ser2net 不接受本机地址的连接</source>
        <translation>ser2net does not accept connections from this address</translation>
    </message>
    <message>
        <source>%1（ser2net：%2）</source>
        <translation>%1 (ser2net: %2)</translation>
    </message>
    <message>
        <source>提示：%1未送达任何节点<byte value="xd"/>
</source>
        <translation>Notice: &quot;%1&quot; reached no node<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：波特率应为 1 到 %1 之间的整数，例如 115200<byte value="xd"/>
</source>
        <translation>Notice: the baud rate is a whole number from 1 to %1, for example 115200<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：串口 %1 不接受波特率 %2：%3<byte value="xd"/>
</source>
        <translation>Notice: serial port %1 does not take the baud rate %2: %3<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>写入抓包文件 %1 失败（%2），已停止抓包<byte value="xd"/>
</source>
        <translation>Writing the capture %1 failed (%2); capture stopped<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>提示：不接受 pyserial 的选项 %1，请去掉后再输入<byte value="xd"/>
</source>
        <translation>Notice: pyserial options such as %1 are not taken; leave them out and try again<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>MeasureView</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save results</translation>
    </message>
    <message>
        <source>保存图</source>
        <translation>Save plot</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>节点：%1</source>
        <translation>Nodes: %1</translation>
    </message>
    <message>
        <source>测量中…</source>
        <translation>Measuring…</translation>
    </message>
    <message>
        <source>测量结束：%1 个请求，%2 个应答</source>
        <translation>Run ended: %1 requests, %2 answers</translation>
    </message>
    <message>
        <source>JSON 行 (*.json);;CSV 文件 (*.csv)</source>
        <translation>JSON lines (*.json);;CSV files (*.csv)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;SVG 图片 (*.svg)</source>
        <translation>PNG pictures (*.png);;SVG pictures (*.svg)</translation>
    </message>
    <message>
        <source>已保存到 %1</source>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Saving failed: %1</translation>
    </message>
    <message>
        <source>此版本构建时没有适用于 Qt %1 的 Qwt，因此没有测量图。</source>
        <translation>This build has no Qwt for Qt %1, so it draws no plots.</translation>
    </message>
    <message>
        <source>%1：%2 个请求，%3 个应答，送达率 %4 %，延迟 p50 %5 ms，p90 %6 ms</source>
        <translation>%1: %2 requests, %3 answers, delivery %4 %, latency p50 %5 ms, p90 %6 ms</translation>
    </message>
</context>
<context>
    <name>NetworkView</name>
    <message>
        <source>%1 秒前</source>
        <translation>%1 s ago</translation>
    </message>
    <message>
        <source>%1 分钟前</source>
        <translation>%1 min ago</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>开关</source>
        <translation>On/off</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>订阅组</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>最后出现</source>
        <translation>Last seen</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>送达率</source>
        <translation>Delivery</translation>
    </message>
    <message>
        <source>延迟中位数</source>
        <translation>Median delay</translation>
    </message>
    <message>
        <source>导出节点</source>
        <translation>Export nodes</translation>
    </message>
    <message>
        <source>网络视图</source>
        <translation>Network view</translation>
    </message>
    <message>
        <source>读亮度</source>
        <translation>Read brightness</translation>
    </message>
    <message>
        <source>取消订阅</source>
        <translation>Unsubscribe</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>导出 JSON</source>
        <translation>Export JSON</translation>
    </message>
    <message>
        <source>删除所选的 %1 个节点？节点将被复位并离开网络。</source>
        <translation>Remove the %1 selected nodes? They are reset and leave the network.</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json)</source>
        <translation>JSON files (*.json)</translation>
    </message>
    <message>
        <source>已导出 %1 个节点到 %2</source>
        <translation>Exported %1 nodes to %2</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>订阅</source>
        <translation>Subscribe</translation>
    </message>
    <message>
        <source>设置亮度</source>
        <translation>Set brightness</translation>
    </message>
</context>
<context>
    <name>plot::MeasurePlots</name>
    <message>
        <source>延迟分布</source>
        <translation>Latency distribution</translation>
    </message>
    <message>
        <source>延迟 (ms)</source>
        <translation>Latency (ms)</translation>
    </message>
    <message>
        <source>不超过该延迟的应答 (%)</source>
        <translation>Answers at or below (%)</translation>
    </message>
    <message>
        <source>送达率</source>
        <translation>Delivery ratio</translation>
    </message>
    <message>
        <source>节点</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>应答的请求 (%)</source>
        <translation>Requests answered (%)</translation>
    </message>
    <message>
        <source>延迟随时间（顶部 × 为未应答的请求）</source>
        <translation>Latency over time (× along the top: unanswered requests)</translation>
    </message>
    <message>
        <source>发送时刻 (s)</source>
        <translation>Sent at (s)</translation>
    </message>
    <message>
        <source>另 %1 个未列出</source>
        <translation>%1 more left out</translation>
    </message>
    <message>
        <source>应答 (%)</source>
        <translation>Answered (%)</translation>
    </message>
    <message>
        <source>节点（送达率最低的 %1 个，另 %2 个未列出）</source>
        <translation>Node (the %1 with the lowest delivery; %2 more left out)</translation>
    </message>
</context>
</TS>
